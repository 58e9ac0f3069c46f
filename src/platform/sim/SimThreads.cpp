// Thread identities for the native platform layer: a small number per thread, never 0, handed
// out in the order in which threads first ask.
#include <atomic>

#include "platform/sim/SimState.h"

DWORD WINAPI GetCurrentThreadId() {
    static std::atomic<DWORD> lastIssued{0};
    thread_local const DWORD id = ++lastIssued;
    constexpr DWORD kReusedIdentifier = 0x4D2;
    return sim::detail::TheState().threadIdentifiersReused.load() ? kReusedIdentifier : id;
}
