// Calls an export through a cdecl function pointer and measures what the call did to the stack
// pointer. A cdecl callee leaves the arguments for the caller to remove; a callee built with
// another convention (stdcall removes them itself) moves the stack pointer and is caught here,
// rather than corrupting the host's frame in a way that may or may not show.
#pragma once

#include <cstdint>

namespace e2e {

struct CheckedResult {
    int value;
    // Bytes by which the stack pointer differs after the call from where a cdecl call leaves it.
    std::intptr_t stackMoved;
};

// Calls `function` with the first `argumentCount` of the four words in `arguments`.
CheckedResult CallCdecl(const void* function, unsigned argumentCount,
                        const std::uintptr_t (&arguments)[4]);

}  // namespace e2e
