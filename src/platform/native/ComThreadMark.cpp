// The mark on the native platform layer: a thread-local generation, so that taking the mark
// clears it on every thread at once.
#include "platform/ComThreadMark.h"

#include <atomic>

namespace ardune::platform {

namespace {

std::atomic<unsigned> currentGeneration{1};
thread_local unsigned markedGeneration = 0;

}  // namespace

void ComThreadMark::MarkThisThread() noexcept {
    markedGeneration = currentGeneration.load();
}

bool ComThreadMark::TakeFromThisThread() noexcept {
    const bool marked = markedGeneration == currentGeneration.fetch_add(1);
    markedGeneration = 0;
    return marked;
}

}  // namespace ardune::platform
