/* A host that loads the library at run time, makes a few calls, and
 * unloads it again, CYCLES times, as a host that opens the instrument's
 * library per measurement does. Each load must be a fresh library: what
 * load 1 wrote reads back as a fresh library gives it in load 2. It prints
 * every result, and what the loads left behind: open descriptors (Linux)
 * or a capture file still held open (Windows).
 *
 *   reload_host LIBRARY CYCLES [--remove DIR | --fork | --no-stderr]
 *
 * --remove DIR: in the first load, after two calls, the capture file
 * (D5813_CAPTURE) and DIR, its folder, are removed; the calls go on.
 * --fork (POSIX): in the first load, after two calls, a child process makes
 * three calls of its own and ends.
 * --no-stderr: the host has no standard error stream, as a GUI host.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "data5813.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

typedef int16_t(D5813_CALL* Current)(d5813_arg16, d5813_arg16);
typedef int32_t(D5813_CALL* Version)(void);
typedef void*(D5813_CALL* Table)(void);
typedef int16_t(D5813_CALL* Count)(void);

static void* load(const char* path) {
#if defined(_WIN32)
    return (void*)LoadLibraryA(path);
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

static void unload(void* library) {
#if defined(_WIN32)
    FreeLibrary((HMODULE)library);
#else
    dlclose(library);
#endif
}

/* By the export names a host binds: decorated on 32-bit Windows. */
static void* bind_export(void* library, const char* c_name, const char* decorated) {
#if defined(_WIN32)
    void* fn = (void*)GetProcAddress((HMODULE)library, sizeof(void*) == 4 ? decorated : c_name);
    return fn;
#else
    (void)decorated;
    return dlsym(library, c_name);
#endif
}

static void pause_briefly(void) {
#if defined(_WIN32)
    Sleep(120);
#else
    struct timespec t = {0, 120000000};
    nanosleep(&t, NULL);
#endif
}

/* Descriptors open in this process (Linux), or -1. */
static int descriptors(void) {
#if defined(_WIN32)
    return -1;
#else
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (readdir(d)) ++n;
    closedir(d);
    return n;
#endif
}

/* Three calls in a child process; whether they gave what they give the parent. */
static int child_calls(Current current, int expected) {
#if defined(_WIN32)
    (void)current;
    (void)expected;
    return 0;
#else
    int status = 0;
    const pid_t child = fork();
    if (child == 0) {
        int k, ok = 1;
        for (k = 0; k < 3; ++k) ok &= current(0, D5813_READ) == expected;
        _exit(ok ? 0 : 1);
    }
    return child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
           WEXITSTATUS(status) != 0;
#endif
}

/* Whether the capture file is still held open after the unload. */
static int capture_held(void) {
#if defined(_WIN32)
    const char* name = getenv("D5813_CAPTURE");
    HANDLE h;
    /* With another host on the same name the first file may be the other's,
       open as it should be. */
    if (getenv("RELOAD_HOST_NAME_SHARED")) return 0;
    if (!name || !*name) return 0;
    h = CreateFileA(name, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return 0;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
#else
    return 0;
#endif
}

int main(int argc, char** argv) {
    const char* remove_dir = NULL;
    int cycles, i, before, forks = 0;
    if (argc != 3 && !(argc == 5 && strcmp(argv[3], "--remove") == 0) &&
        !(argc == 4 && (strcmp(argv[3], "--fork") == 0 || strcmp(argv[3], "--no-stderr") == 0))) {
        fprintf(stderr,
                "usage: reload_host LIBRARY CYCLES [--remove DIR | --fork | --no-stderr]\n");
        return 2;
    }
    cycles = atoi(argv[2]);
    if (argc == 5) remove_dir = argv[4];
    if (argc == 4 && strcmp(argv[3], "--fork") == 0) forks = 1;
    if (argc == 4 && strcmp(argv[3], "--no-stderr") == 0) {
#if defined(_WIN32)
        SetStdHandle(STD_ERROR_HANDLE, NULL);
#else
        close(2);
#endif
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    before = descriptors();
    for (i = 1; i <= cycles; ++i) {
        void* library = load(argv[1]);
        Current current;
        Version version;
        Table table;
        Count count;
        int16_t* mix;
        int k;
        if (!library) {
#if defined(_WIN32)
            fprintf(stderr, "load %d: the library does not load (error %lu)\n", i,
                    (unsigned long)GetLastError());
#else
            fprintf(stderr, "load %d: the library does not load: %s\n", i, dlerror());
#endif
            return 1;
        }
        current = (Current)bind_export(library, "d2_dw_current", "_d2_dw_current@8");
        version = (Version)bind_export(library, "d5813_version", "_d5813_version@0");
        table = (Table)bind_export(library, "d_mixeventtable", "_d_mixeventtable@0");
        count = (Count)bind_export(library, "d2_Mixeventnum", "_d2_Mixeventnum@0");
        if (!current || !version || !table || !count) {
            fprintf(stderr, "load %d: exports missing\n", i);
            return 1;
        }
        /* A fresh library's current slot, then one set in this load only. */
        printf("load %d: dw_current %d", i, current(0, D5813_READ));
        printf(", set %d", current((d5813_arg16)(i % 4), D5813_WRITE));
        if (remove_dir && i == 1) {
            const char* name = getenv("D5813_CAPTURE");
            if (!name || remove(name) != 0 || remove(remove_dir) != 0) {
                printf("\ncannot remove the capture and %s\n", remove_dir);
                return 1;
            }
            pause_briefly();
        }
        if (forks && i == 1 && child_calls(current, i % 4)) {
            printf("\nthe child's calls failed\n");
            return 1;
        }
        /* The library's own memory: the mix count the host writes. */
        mix = (int16_t*)table();
        if (mix) {
            printf(", mix count %d", *mix);
            *mix = (int16_t)i;
        } else {
            printf(", no mix table");
        }
        for (k = 0; k < 3; ++k) printf(", %d", current(0, D5813_READ));
        printf(", count %d, version %s\n", count(), version() == DATA5813_VERSION ? "ok" : "0");
        unload(library);
        if (capture_held()) printf("load %d: the capture file is still open\n", i);
    }
    if (before >= 0) printf("descriptors kept: %d\n", descriptors() - before);
    return 0;
}
