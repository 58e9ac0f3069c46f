// ComThreadMark: whether the library's initialisation started COM on the calling thread. Kept per
// thread rather than as a thread identifier, which the platform hands to a new thread once the
// old one has ended: only the very thread that took COM gives it back.
#pragma once

namespace ardune::platform {

class ComThreadMark {
  public:
    // Marks the calling thread. Without room for the mark (the platform's per-thread slots are
    // used up), no thread is marked, and COM is left to the thread's end.
    static void MarkThisThread() noexcept;
    // Whether the calling thread is the marked one; every mark is gone afterwards, on every
    // thread.
    static bool TakeFromThisThread() noexcept;
};

}  // namespace ardune::platform
