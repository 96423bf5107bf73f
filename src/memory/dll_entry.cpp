// Load and unload entry of the Windows DLL. The DLL links no C run-time
// start-up code: the loader calls this directly, and since the library needs
// no set-up (its state is static and zero at load, with no constructors) it
// accepts every load and unload.
#if defined(_WIN32)
extern "C" int __stdcall d5813_dll_entry(void*, unsigned long, void*) { return 1; }
#endif
