/* An MSVC-model host that wraps calls in __try/__except, as a C host (or
 * Delphi's try..except) guards a library it does not trust with its
 * pointers. Every export that takes a pointer is called with an address that
 * faults (seh_cases.h, made from the export table); each fault must happen
 * inside the DLL and reach the host's handler, which on x64 Windows unwinds
 * through the DLL's frames from its unwind data. On x64 a stack walk from
 * the fault (RtlVirtualUnwind, in a vectored handler, as debuggers and
 * profilers walk) must reach the host function that made the call.
 * The exit status is the number of calls that fail this. */
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include "data5813.h"

/* An address in the page the system never maps. */
#define D5813_BAD ((void*)(uintptr_t)0x10)

static volatile intptr_t d5813_sink;

struct seh_case {
    const char* name;
    void (*call)(void);
};

#include "seh_cases.h"

static uintptr_t dll_begin, dll_end, host_begin, host_end;

static void image_range(HMODULE module, uintptr_t* begin, uintptr_t* end) {
    const unsigned char* base = (const unsigned char*)module;
    const int32_t pe = *(const int32_t*)(base + 0x3C);
    *begin = (uintptr_t)base;
    *end = *begin + *(const uint32_t*)(base + pe + 24 + 56); /* SizeOfImage */
}

static DWORD fault_code;
static uintptr_t fault_address;

static int filter(const EXCEPTION_POINTERS* e) {
    fault_code = e->ExceptionRecord->ExceptionCode;
    fault_address = (uintptr_t)e->ExceptionRecord->ExceptionAddress;
    return EXCEPTION_EXECUTE_HANDLER;
}

#if defined(_WIN64)
/* The first return address in the host that the walk from the fault reaches,
 * and the number of the DLL's frames it went through. */
static uintptr_t walk_host;
static int walk_dll_frames;

static LONG CALLBACK walk(EXCEPTION_POINTERS* e) {
    CONTEXT c = *e->ContextRecord;
    walk_host = 0;
    walk_dll_frames = 0;
    if (c.Rip < dll_begin || c.Rip >= dll_end) return EXCEPTION_CONTINUE_SEARCH;
    /* Without the DLL's unwind data the walk goes astray: it stays inside
     * the thread's stack, so that it ends rather than faults. */
    const NT_TIB* tib = (const NT_TIB*)NtCurrentTeb();
    const DWORD64 low = (DWORD64)tib->StackLimit, high = (DWORD64)tib->StackBase;
    for (int depth = 0; depth < 64 && c.Rip != 0 && c.Rsp >= low && c.Rsp + 8 <= high; ++depth) {
        if (c.Rip >= host_begin && c.Rip < host_end) {
            walk_host = c.Rip;
            break;
        }
        if (c.Rip >= dll_begin && c.Rip < dll_end) ++walk_dll_frames;
        DWORD64 base = 0;
        PRUNTIME_FUNCTION f = RtlLookupFunctionEntry(c.Rip, &base, NULL);
        if (f) {
            PVOID data = NULL;
            DWORD64 frame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, c.Rip, f, &c, &data, &frame, NULL);
        } else { /* a leaf: the return address is on top of the stack */
            c.Rip = *(const DWORD64*)c.Rsp;
            c.Rsp += 8;
        }
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

/* Whether two addresses of the host lie in one function. */
static int same_function(uintptr_t a, uintptr_t b) {
    DWORD64 base_a = 0, base_b = 0;
    PRUNTIME_FUNCTION fa = RtlLookupFunctionEntry(a, &base_a, NULL);
    PRUNTIME_FUNCTION fb = RtlLookupFunctionEntry(b, &base_b, NULL);
    return fa && fb && base_a + fa->BeginAddress == base_b + fb->BeginAddress;
}
#endif

int main(void) {
    static d5813_trace_record record;
    image_range(GetModuleHandleA("DATA5813.dll"), &dll_begin, &dll_end);
    image_range(GetModuleHandleA(NULL), &host_begin, &host_end);
#if defined(_WIN64)
    if (!AddVectoredExceptionHandler(1, walk)) {
        printf("AddVectoredExceptionHandler failed\n");
        return 1;
    }
#endif
    int failures = 0;
    const int count = (int)(sizeof seh_cases / sizeof seh_cases[0]);
    for (int i = 0; i < count; ++i) {
        /* What the calls read: a record in the current slot, no capability table. */
        d_SetAddr5813(0, &record, NULL, NULL);
        d2_dw_current(0, 1);
        d_SetCapaAddr5813(NULL);
        int caught = 0;
        fault_code = 0;
        __try {
            seh_cases[i].call();
        } __except (filter(GetExceptionInformation())) {
            caught = 1;
        }
        const char* verdict = "ok";
        if (!caught) {
            verdict = "returned without a fault";
        } else if (fault_code != EXCEPTION_ACCESS_VIOLATION) {
            verdict = "caught, but not an access violation";
        } else if (fault_address < dll_begin || fault_address >= dll_end) {
            verdict = "caught, but the fault is not inside the DLL";
        }
#if defined(_WIN64)
        else if (!walk_host) {
            verdict = "caught, but the stack walk from the fault never reaches the host";
        } else if (!same_function(walk_host, (uintptr_t)seh_cases[i].call)) {
            verdict = "caught, but the stack walk reaches the host elsewhere than at the caller";
        }
#endif
        if (caught) {
            printf("%-22s fault at DATA5813+0x%lx", seh_cases[i].name,
                   (unsigned long)(fault_address - dll_begin));
#if defined(_WIN64)
            printf(", walk through %d frame(s)", walk_dll_frames);
#endif
            printf(": %s\n", verdict);
        } else {
            printf("%-22s %s\n", seh_cases[i].name, verdict);
        }
        fflush(stdout); /* a call the handler misses ends the process */
        if (verdict[0] != 'o') ++failures;
    }
    d_SetAddr5813(0, NULL, NULL, NULL);
    printf("%d calls that take a pointer, %d failed\n", count, failures);
    return count == 0 ? 1 : failures;
}
