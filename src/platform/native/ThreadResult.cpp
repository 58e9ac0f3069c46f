// The reason on the native platform layer: a plain thread-local word, which the system's own
// thread-local storage holds without the heap.
#include "platform/ThreadResult.h"

namespace ardune::platform {

namespace {

// Plain data, so that no thread's value needs a destructor.
thread_local HRESULT kept = S_OK;

}  // namespace

void KeepThreadResult(HRESULT result) noexcept {
    kept = result;
}

HRESULT ThreadResult() noexcept {
    return kept;
}

void ReleaseThreadResults() noexcept {}

}  // namespace ardune::platform
