/* Stand-in for the C run-time start-up that Visual Studio links into every
 * program: runs main and leaves with its status through msvcrt.dll. */
__declspec(dllimport) void __cdecl exit(int status);
int main(void);

/* The compiler references this in every program that uses reals. */
int _fltused = 0;

void __cdecl mainCRTStartup(void) { exit(main()); }

/* MinGW-w64's stdio.h reaches stdin, stdout and stderr through the UCRT's
 * __acrt_iob_func; msvcrt.dll has the older __iob_func, an array of its
 * 32-byte FILE records. */
struct d5813_msvcrt_file {
    char* ptr;
    int count;
    char* base;
    int flags;
    int file;
    int charbuf;
    int bufsiz;
    char* tmpfname;
};
__declspec(dllimport) struct d5813_msvcrt_file* __cdecl __iob_func(void);
struct d5813_msvcrt_file* __cdecl __acrt_iob_func(unsigned index) {
    return __iob_func() + index;
}
