#include "catalogue/stack_call.h"

namespace d5813_conform {
namespace {

struct Fault {
    const char* export_name = nullptr;
    int32_t popped = 0;
    int32_t declared = 0;
};
Fault g_first;

}  // namespace

void note_pop(const char* export_name, int32_t popped, int32_t declared) {
    if (popped != declared && !g_first.export_name) g_first = {export_name, popped, declared};
}

std::string take_stack_fault() {
    if (!g_first.export_name) return std::string();
    const Fault f = g_first;
    g_first = Fault{};
    return std::string(f.export_name) + " pops " + std::to_string(f.popped) + " bytes, declared " +
           std::to_string(f.declared);
}

}  // namespace d5813_conform

#if D5813_STACK_CHECK
// The thunk. It keeps the caller's ESP and EBP in static memory, not in a
// register the callee is trusted to keep, so a callee that pops the wrong
// number of bytes cannot take the runner with it; the arguments sit on a
// 16-byte aligned block. EAX, EDX and ST(0) carry the result back untouched.
#define D5813_STR2(x) #x
#define D5813_STR(x) D5813_STR2(x)
#define D5813_SYM(name) D5813_STR(__USER_LABEL_PREFIX__) #name
asm(".data\n"
    ".balign 4\n"
    "d5813_saved_esp: .long 0\n"
    "d5813_saved_ebp: .long 0\n"
    ".text\n"
    ".globl " D5813_SYM(d5813_stack_call_i) "\n"
    ".globl " D5813_SYM(d5813_stack_call_d) "\n"
    D5813_SYM(d5813_stack_call_i) ":\n"
    D5813_SYM(d5813_stack_call_d) ":\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 16(%ebp), %ecx\n"
    "    movl %esp, %eax\n"
    "    subl %ecx, %eax\n"
    "    andl $-16, %eax\n"
    "    movl %eax, %esp\n"
    "    movl 12(%ebp), %esi\n"
    "    movl %esp, %edi\n"
    "    cld\n"
    "    rep movsb\n"
    "    movl %esp, d5813_saved_esp\n"
    "    movl %ebp, d5813_saved_ebp\n"
    "    movl 8(%ebp), %ecx\n"
    "    call *%ecx\n"
    "    movl %esp, %ecx\n"
    "    movl d5813_saved_ebp, %ebp\n"
    "    subl d5813_saved_esp, %ecx\n"
    "    movl 20(%ebp), %edi\n"
    "    movl %ecx, (%edi)\n"
    "    leal -12(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    cld\n"
    "    ret\n");
#endif
