/* Stand-in for the C run-time start-up that Visual Studio links into every
 * program: runs main and leaves with its status through msvcrt.dll. */
__declspec(dllimport) void __cdecl exit(int status);
int main(void);

/* The compiler references this in every program that uses reals. */
int _fltused = 0;

void __cdecl mainCRTStartup(void) { exit(main()); }
