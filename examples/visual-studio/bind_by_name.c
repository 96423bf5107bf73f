/* A host that loads DATA5813.dll at run time and binds its functions by their
 * decorated export names, as hosts that never link the import library do:
 * _name@N, where N is the bytes of the arguments (4 per argument, 8 per
 * double), and every function is __stdcall. The x64 DLL exports the plain C
 * names at the same ordinals (x64 has one calling convention).
 *
 *   cl /nologo /W4 /I <package>\include bind_by_name.c
 */
#include <stdio.h>
#include <windows.h>

#include "data5813.h"

typedef int16_t(__stdcall* ini_commem_fn)(void);
typedef void*(__stdcall* set_addr_fn)(int32_t slot, void* record, void* log, void* lin);
typedef int32_t(__stdcall* access32_fn)(int32_t slot, int32_t value, int32_t set);
typedef double(__stdcall* disior_fn)(int32_t slot, int32_t count);
typedef void*(__stdcall* table_fn)(void);
typedef int32_t(__stdcall* version_fn)(void);

/* The name GetProcAddress takes for a function with N bytes of arguments. */
#if defined(_WIN64)
#define EXPORT_NAME(name, bytes) #name
#else
#define EXPORT_NAME(name, bytes) "_" #name "@" #bytes
#endif

static d5813_trace_record record;
static int failures = 0;

/* GetProcAddress gives a FARPROC; each is cast to its own function type
 * through the generic function pointer type, which compilers accept for
 * any function (GCC's -Wcast-function-type among them). */
typedef void (*any_fn)(void);

static any_fn bind_export(HMODULE dll, const char* name) {
    FARPROC f = GetProcAddress(dll, name);
    printf("%-28s %s\n", name, f ? "bound" : "MISSING");
    if (!f) ++failures;
    return (any_fn)f;
}

int main(void) {
    HMODULE dll = LoadLibraryA("DATA5813.dll");
    ini_commem_fn ini_commem;
    set_addr_fn set_addr;
    access32_fn mcond_wavelen;
    disior_fn disior;
    table_fn mixeventnum0, mixeventtable;
    version_fn version;

    if (!dll) {
        printf("DATA5813.dll not found\n");
        return 1;
    }
    ini_commem = (ini_commem_fn)bind_export(dll, EXPORT_NAME(d_ini_commem, 0));
    set_addr = (set_addr_fn)bind_export(dll, EXPORT_NAME(d_SetAddr5813, 16));
    mcond_wavelen = (access32_fn)bind_export(dll, EXPORT_NAME(d2_mcond_wavelen, 12));
    disior = (disior_fn)bind_export(dll, EXPORT_NAME(d_disior, 8));
#if defined(_WIN64)
    /* One name is one export on x64: d_mixeventnum is the one with an
     * index, and the argument-less one is d_mixeventtable, or ordinal 49. */
    mixeventnum0 = (table_fn)(void (*)(void))GetProcAddress(dll, (const char*)(uintptr_t)49);
    if (!mixeventnum0) ++failures;
#else
    mixeventnum0 = (table_fn)bind_export(dll, "_d_mixeventnum@0");
#endif
    mixeventtable = (table_fn)bind_export(dll, EXPORT_NAME(d_mixeventtable, 0));
    version = (version_fn)bind_export(dll, EXPORT_NAME(d5813_version, 0));
    if (failures) return failures;

    printf("DLL version %ld, header %d\n", (long)version(), DATA5813_VERSION);
    if (version() / 10000 != DATA5813_VERSION_MAJOR) ++failures;
    if (ini_commem() != 0) ++failures;
    if (set_addr(0, &record, NULL, NULL) != &record) ++failures;
    if (mcond_wavelen(0, 1310, 1) != 0 || mcond_wavelen(0, 0, 0) != 1310) ++failures;
    record.ior = 1000000;
    if (disior(0, 2) != 3.0) ++failures;
    if (mixeventnum0() != mixeventtable()) ++failures;

    FreeLibrary(dll);
    printf("%s\n", failures ? "FAILED" : "all checks passed");
    return failures;
}
