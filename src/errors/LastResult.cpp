#include "errors/LastResult.h"

namespace ardune {

namespace {

// Plain data, so that no thread's value needs a destructor.
thread_local HRESULT lastResult = S_OK;

}  // namespace

void RecordResult(HRESULT result) noexcept {
    lastResult = result;
}

HRESULT LastResult() noexcept {
    return lastResult;
}

}  // namespace ardune
