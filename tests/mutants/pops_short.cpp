// Fault (32-bit Windows): _d2_mark_ast@12 does what the library does but
// returns with `ret $8`, leaving 4 bytes of its arguments on the stack.
#undef d2_mark_ast
#include "mutant.h"

D5813_MUTANT_REAL(int32_t, d2_mark_ast_real, (d5813_arg16 slot, int32_t value, d5813_arg16 set));

#if defined(_WIN32) && !defined(_WIN64)
// The three arguments pushed again for the real function, which pops them.
asm(".text\n"
    ".globl _d2_mark_ast@12\n"
    "_d2_mark_ast@12:\n"
    "    pushl 12(%esp)\n"
    "    pushl 12(%esp)\n"
    "    pushl 12(%esp)\n"
    "    call _d2_mark_ast_real@12\n"
    "    ret $8\n");
#endif
