// Thread identities for the native platform layer: a small number per thread, never 0, handed
// out in the order in which threads first ask.
#include <atomic>

#include "platform/Platform.h"

DWORD WINAPI GetCurrentThreadId() {
    static std::atomic<DWORD> lastIssued{0};
    thread_local const DWORD id = ++lastIssued;
    return id;
}
