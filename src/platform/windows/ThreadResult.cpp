// The reason on Windows: one TLS slot for the whole load, taken by the first thread that keeps a
// reason and given back at unload. A fresh slot reads as null, which is S_OK, on every thread.
#include "platform/ThreadResult.h"

#include <atomic>

namespace ardune::platform {

namespace {

std::atomic<DWORD> slot{TLS_OUT_OF_INDEXES};

DWORD Slot() noexcept {
    const DWORD taken = slot.load();
    if (taken != TLS_OUT_OF_INDEXES) {
        return taken;
    }
    const DWORD made = TlsAlloc();
    if (made == TLS_OUT_OF_INDEXES) {
        return made;
    }
    DWORD expected = TLS_OUT_OF_INDEXES;
    if (slot.compare_exchange_strong(expected, made)) {
        return made;
    }
    // Another thread took one at the same time: its slot is the one.
    TlsFree(made);
    return expected;
}

}  // namespace

void KeepThreadResult(HRESULT result) noexcept {
    const DWORD index = Slot();
    if (index != TLS_OUT_OF_INDEXES) {
        // The word itself is the reason: no memory is taken for it.
        TlsSetValue(index,
                    reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(static_cast<ULONG>(result))));
    }
}

HRESULT ThreadResult() noexcept {
    const DWORD index = slot.load();
    if (index == TLS_OUT_OF_INDEXES) {
        return S_OK;
    }
    return static_cast<HRESULT>(
        static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(TlsGetValue(index))));
}

void ReleaseThreadResults() noexcept {
    const DWORD index = slot.exchange(TLS_OUT_OF_INDEXES);
    if (index != TLS_OUT_OF_INDEXES) {
        TlsFree(index);
    }
}

}  // namespace ardune::platform
