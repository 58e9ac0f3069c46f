#include "CheckedCall.h"

// The thunk is written in assembly: only there is the stack pointer around the call exactly the
// one that the callee sees, with nothing of the compiler's own in between.
extern "C" int CallWithStackCheck(const void* function, unsigned argumentCount,
                                  const std::uintptr_t* arguments, std::intptr_t* stackMoved);

#if defined(__i386__)
// cdecl: the arguments are pushed right to left, the callee returns with them still on the stack
// and the caller removes them. The stack is aligned to 16 bytes at the call.
asm(R"(
    .text
    .globl _CallWithStackCheck
    .def _CallWithStackCheck; .scl 2; .type 32; .endef
_CallWithStackCheck:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %edi
    movl 12(%ebp), %ecx
    leal (,%ecx,4), %eax
    subl %eax, %esp
    andl $-16, %esp
    addl %eax, %esp
    movl %esp, %ebx
    movl 16(%ebp), %esi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl 12(%ebp), %ecx
    leal (%esp,%ecx,4), %esp
    movl %esp, %edx
    subl %ebx, %edx
    movl 20(%ebp), %ecx
    movl %edx, (%ecx)
    movl %edi, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
#elif defined(__x86_64__)
// x64 has one calling convention: four arguments in registers, 32 bytes of shadow space, and the
// stack pointer back where it was when the callee returns.
asm(R"(
    .text
    .globl CallWithStackCheck
    .def CallWithStackCheck; .scl 2; .type 32; .endef
CallWithStackCheck:
    pushq %rbp
    movq %rsp, %rbp
    pushq %rbx
    pushq %rsi
    pushq %rdi
    pushq %r12
    subq $32, %rsp
    movq %rcx, %rax
    movq %r8, %rsi
    movq %r9, %r12
    movq %rsp, %rbx
    movq 0(%rsi), %rcx
    movq 8(%rsi), %rdx
    movq 16(%rsi), %r8
    movq 24(%rsi), %r9
    call *%rax
    movq %rsp, %rdx
    subq %rbx, %rdx
    movq %rdx, (%r12)
    movq %rbx, %rsp
    addq $32, %rsp
    popq %r12
    popq %rdi
    popq %rsi
    popq %rbx
    popq %rbp
    ret
)");
#else
#error "the end-to-end hosts are built for x86 and x64"
#endif

namespace e2e {

CheckedResult CallCdecl(const void* function, unsigned argumentCount,
                        const std::uintptr_t (&arguments)[4]) {
    CheckedResult result{0, 0};
    result.value = CallWithStackCheck(function, argumentCount, arguments, &result.stackMoved);
    return result;
}

}  // namespace e2e
