/* Stand-in for the Windows SDK's stdio.h: the functions the examples use (a
 * printf of a plain line compiles to puts), from msvcrt.dll. */
#ifndef D5813_STANDIN_STDIO_H
#define D5813_STANDIN_STDIO_H
__declspec(dllimport) int __cdecl printf(const char* format, ...);
__declspec(dllimport) int __cdecl puts(const char* text);
#endif
