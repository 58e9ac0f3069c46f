// The reason behind the calling thread's last result, kept in a slot of the thread's own that
// takes no memory: the C++ run time's thread-local variables take a block from the heap on a
// thread's first use of one, and end the process when there is none, so a thread whose first
// call into the library met an exhausted heap could not even be told why it got a 0.
#pragma once

#include "platform/Platform.h"

namespace ardune::platform {

// Keeps the reason for the calling thread. Without a slot (the platform's per-thread slots are
// used up), it is not kept, and the thread reads S_OK.
void KeepThreadResult(HRESULT result) noexcept;
// The reason kept for the calling thread: S_OK on a thread that had none kept.
HRESULT ThreadResult() noexcept;
// The module is being unloaded by FreeLibrary: gives the slot back.
void ReleaseThreadResults() noexcept;

}  // namespace ardune::platform
