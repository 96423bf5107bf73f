/* Stand-in for the Windows SDK's windows.h: what the run-time binding example
 * uses, from kernel32.dll, declared as the SDK declares it. */
#ifndef D5813_STANDIN_WINDOWS_H
#define D5813_STANDIN_WINDOWS_H
typedef struct HINSTANCE__* HMODULE;
typedef int(__stdcall* FARPROC)(void);
typedef int BOOL;
__declspec(dllimport) HMODULE __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) FARPROC __stdcall GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) BOOL __stdcall FreeLibrary(HMODULE module);
#endif
