/*
 * Stores and reads the calling thread's result through the platform layer, holding no state here.
 */
#include "errors/LastResult.h"

#include "platform/ThreadResult.h"

namespace ardune {

void RecordResult(HRESULT result) noexcept {
    platform::KeepThreadResult(result);
}

HRESULT LastResult() noexcept {
    return platform::ThreadResult();
}

}  // namespace ardune
