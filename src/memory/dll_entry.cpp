// Load and unload entry of the Windows DLL: the library needs no set-up, so it
// accepts every load and unload.
#if defined(_WIN32)
extern "C" int __stdcall DllMain(void*, unsigned long, void*) { return 1; }
#endif
