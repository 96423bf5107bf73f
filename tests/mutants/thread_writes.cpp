// Fault: registering slot 0 starts a thread of the library's that, once the
// registration has returned, keeps writing sc_hscale of the record slot 0
// holds, outside any call (a write may still land inside a later call: the
// thread cannot see the calls). Its writes go through the system (process_vm_writev,
// WriteProcessMemory), so one into memory the host has freed fails quietly
// instead of ending the process, and the library is never unloaded under
// the running thread.
#undef d_SetAddr5813
#include <atomic>

#include "mutant.h"
#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#endif

D5813_MUTANT_REAL(void*, d_SetAddr5813_real,
                  (d5813_arg16 slot, void* record, void* logdata, void* lindata));

namespace {

std::atomic<bool> g_started{false}, g_running{false}, g_returned{false};
constexpr int32_t kValue = 0x58135813;

void write_field() {
    auto* record = static_cast<unsigned char*>(d_comdata(0));
    if (!record) return;
    unsigned char* field = record + 26828;
#if defined(_WIN32)
    SIZE_T done = 0;
    WriteProcessMemory(GetCurrentProcess(), field, &kValue, sizeof kValue, &done);
#else
    struct iovec local = {const_cast<int32_t*>(&kValue), sizeof kValue};
    struct iovec remote = {field, sizeof kValue};
    process_vm_writev(getpid(), &local, 1, &remote, 1, 0);
#endif
}

void pause_us(long us) {
#if defined(_WIN32)
    Sleep(static_cast<DWORD>((us + 999) / 1000));
#else
    struct timespec t = {0, us * 1000L};
    nanosleep(&t, nullptr);
#endif
}

void writer() {
    g_running.store(true);
    while (!g_returned.load()) {
    }
    for (;;) write_field();
}

#if defined(_WIN32)
DWORD WINAPI writer_thread(LPVOID) {
    writer();
    return 0;
}
#else
void* writer_thread(void*) {
    writer();
    return nullptr;
}
#endif

}  // namespace

extern "C" void* D5813_CALL d_SetAddr5813(d5813_arg16 slot, void* record, void* logdata,
                                          void* lindata) {
    void* r = d_SetAddr5813_real(slot, record, logdata, lindata);
    if (d5813_mutant::low16(slot) == 0 && record && !g_started.exchange(true)) {
#if defined(_WIN32)
        // The thread outlives any FreeLibrary: the module stays (as the
        // ELF build's -z nodelete keeps it).
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(reinterpret_cast<uintptr_t>(&write_field)),
                           &self);
        HANDLE h = CreateThread(nullptr, 0, writer_thread, nullptr, 0, nullptr);
        const bool created = h != nullptr;
        if (h) CloseHandle(h);
#else
        pthread_t t;
        const bool created = pthread_create(&t, nullptr, writer_thread, nullptr) == 0;
        if (created) pthread_detach(t);
#endif
        // The thread runs before the registration returns, so its writes
        // begin as soon as the call has.
        while (created && !g_running.load()) pause_us(10);
        g_returned.store(true);
    }
    return r;
}
