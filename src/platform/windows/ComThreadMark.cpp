// The mark on Windows: a thread-local storage slot of our own, taken when a thread is marked and
// given back when the mark is taken. A fresh slot reads as 0 on every thread.
#include "platform/ComThreadMark.h"

#include <atomic>

#include "platform/Platform.h"

namespace ardune::platform {

namespace {

std::atomic<DWORD> slot{TLS_OUT_OF_INDEXES};

// Any non-null value marks a thread.
LPVOID Marked() {
    return reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(1));
}

}  // namespace

void ComThreadMark::MarkThisThread() noexcept {
    DWORD index = slot.load();
    if (index == TLS_OUT_OF_INDEXES) {
        index = TlsAlloc();
        if (index == TLS_OUT_OF_INDEXES) {
            return;
        }
        slot.store(index);
    }
    TlsSetValue(index, Marked());
}

bool ComThreadMark::TakeFromThisThread() noexcept {
    const DWORD index = slot.exchange(TLS_OUT_OF_INDEXES);
    if (index == TLS_OUT_OF_INDEXES) {
        return false;
    }
    const bool marked = TlsGetValue(index) != nullptr;
    TlsFree(index);
    return marked;
}

}  // namespace ardune::platform
