/* A host's guard around a call into a DLL, as the foreign-function layers of scripting languages
 * have one: a structured exception handler that catches whatever the call raises, an access
 * violation included, unwinds every frame between the fault and itself, and lets the host go on.
 * Built Microsoft-style, with clang-cl, since MinGW's GCC has no __try; it needs no headers and no
 * C run time but the exception handler that the compiler's __try uses, from msvcrt.dll. */
typedef __UINTPTR_TYPE__ Word;
typedef int(__cdecl* Function)(Word, Word, Word, Word);

static int Caught(unsigned long code, unsigned long* caught) {
    *caught = code;
    return 1; /* EXCEPTION_EXECUTE_HANDLER */
}

/* Calls `function` with four words (a cdecl function of fewer takes the first ones) and returns
 * its result; when it raises an exception instead, returns -1 with the exception's code in
 * `caught`, which is 0 otherwise. */
__declspec(dllexport) int __cdecl GuardedCall(const void* function, Word first, Word second,
                                              Word third, Word fourth, unsigned long* caught) {
    *caught = 0;
    __try {
        return ((Function)function)(first, second, third, fourth);
    } __except (Caught(_exception_code(), caught)) {
        return -1;
    }
}
