// Kernel and window-messaging services: events, one-time initialisation, slim reader/writer locks
// and posted messages.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <chrono>
#include <thread>

#include "platform/sim/SimState.h"

using sim::detail::Call;
using sim::detail::CallOutcome;
using sim::detail::EnterCall;
using sim::detail::RecordViolation;
using sim::detail::SimEvent;
using sim::detail::State;
using sim::detail::TheState;

namespace {

// The event that a handle names. A null handle names none; a closed or unknown one is also a
// violation, since the real platform may by then have given that handle to something else.
SimEvent* EventOf(HANDLE handle, const char* call) {
    if (handle == nullptr) {
        return nullptr;
    }
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.eventsMutex);
    const auto found = state.events.find(handle);
    if (found == state.events.end()) {
        RecordViolation(std::string(call) + " on an unknown handle");
        return nullptr;
    }
    if (found->second->closed) {
        RecordViolation(std::string(call) + " on a closed event");
        return nullptr;
    }
    return found->second.get();
}

void Signal(SimEvent& event, bool set) {
    {
        std::lock_guard<std::mutex> lock(event.mutex);
        event.set = set;
    }
    if (set) {
        event.signalled.notify_all();
    }
}

// Waits for the event; a satisfied wait on an auto-reset event consumes the signal.
DWORD Wait(SimEvent& event, DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(event.mutex);
    const auto isSet = [&event] { return event.set; };
    if (milliseconds == INFINITE) {
        event.signalled.wait(lock, isSet);
    } else if (!event.signalled.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet)) {
        return WAIT_TIMEOUT;
    }
    if (!event.manualReset) {
        event.set = false;
    }
    return WAIT_OBJECT_0;
}

}  // namespace

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR) {
    if (EnterCall(Call::CreateEventW).Fails()) {
        return nullptr;
    }
    auto event = std::make_unique<SimEvent>();
    event->manualReset = manualReset != FALSE;
    event->set = initialState != FALSE;
    const HANDLE handle = event.get();
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.eventsMutex);
    state.events.emplace(handle, std::move(event));
    return handle;
}

BOOL WINAPI SetEvent(HANDLE handle) {
    if (EnterCall(Call::SetEvent).Fails()) {
        return FALSE;
    }
    SimEvent* event = EventOf(handle, "SetEvent");
    if (event == nullptr) {
        return FALSE;
    }
    Signal(*event, true);
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE handle) {
    if (EnterCall(Call::ResetEvent).Fails()) {
        return FALSE;
    }
    SimEvent* event = EventOf(handle, "ResetEvent");
    if (event == nullptr) {
        return FALSE;
    }
    Signal(*event, false);
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    TheState().lastWaitMilliseconds.store(milliseconds);
    const CallOutcome outcome = EnterCall(Call::WaitForSingleObject);
    if (outcome.Injected()) {
        return static_cast<DWORD>(outcome.InjectedResult());
    }
    SimEvent* event = EventOf(handle, "WaitForSingleObject");
    if (event == nullptr) {
        return WAIT_FAILED;
    }
    const long longest = TheState().longestWaitMilliseconds.load();
    if (longest >= 0 && milliseconds != INFINITE) {
        milliseconds = std::min(milliseconds, static_cast<DWORD>(longest));
    }
    const DWORD result = Wait(*event, milliseconds);
    if (result == WAIT_TIMEOUT) {
        TheState().timedOutWaits.fetch_add(1);
    }
    return result;
}

void WINAPI Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ULONGLONG WINAPI GetTickCount64() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    if (EnterCall(Call::CloseHandle).Fails() || handle == nullptr) {
        return FALSE;
    }
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.eventsMutex);
    const auto found = state.events.find(handle);
    if (found == state.events.end()) {
        RecordViolation("CloseHandle on an unknown handle");
        return FALSE;
    }
    if (found->second->closed) {
        RecordViolation("CloseHandle on a closed event");
        return FALSE;
    }
    found->second->closed = true;  // kept until Reset, so that a later use is recognised
    return TRUE;
}

// --- One-time initialisation ---------------------------------------------------------------------
//
// The guard's word holds its state in the two low bits and, once done, the context the work
// produced in the others.

namespace {

constexpr std::uintptr_t kInitOnceRunning = 1;
constexpr std::uintptr_t kInitOnceDone = 2;
constexpr std::uintptr_t kInitOnceStateBits = 3;

std::uintptr_t WordOf(const INIT_ONCE& initOnce) {
    return reinterpret_cast<std::uintptr_t>(initOnce.Ptr);
}

void SetWord(INIT_ONCE& initOnce, std::uintptr_t word) {
    initOnce.Ptr = reinterpret_cast<PVOID>(word);
}

// Runs the work with no lock held; an exception would cross the platform, so it counts as
// a failure.
BOOL RunInitialisation(PINIT_ONCE initOnce, PINIT_ONCE_FN function, PVOID parameter,
                       PVOID* produced) {
    try {
        return function(initOnce, parameter, produced);
    } catch (...) {
        RecordViolation("exception escaped into the platform thread from InitOnceExecuteOnce");
        return FALSE;
    }
}

}  // namespace

void WINAPI InitOnceInitialize(PINIT_ONCE initOnce) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.initOnceMutex);
    SetWord(*initOnce, 0);
}

BOOL WINAPI InitOnceExecuteOnce(PINIT_ONCE initOnce, PINIT_ONCE_FN function, PVOID parameter,
                                LPVOID* context) {
    if (EnterCall(Call::InitOnceExecuteOnce).Fails()) {
        return FALSE;
    }
    State& state = TheState();
    std::unique_lock<std::mutex> lock(state.initOnceMutex);
    state.initOnceChanged.wait(
        lock, [&] { return (WordOf(*initOnce) & kInitOnceStateBits) != kInitOnceRunning; });
    if ((WordOf(*initOnce) & kInitOnceStateBits) == kInitOnceDone) {
        if (context != nullptr) {
            *context = reinterpret_cast<PVOID>(WordOf(*initOnce) & ~kInitOnceStateBits);
        }
        return TRUE;
    }
    SetWord(*initOnce, kInitOnceRunning);
    lock.unlock();

    PVOID produced = nullptr;
    const BOOL succeeded = RunInitialisation(initOnce, function, parameter, &produced);
    const auto producedWord = reinterpret_cast<std::uintptr_t>(produced);
    if (succeeded && (producedWord & kInitOnceStateBits) != 0) {
        RecordViolation("InitOnceExecuteOnce context with its two low bits set");
    }

    lock.lock();
    SetWord(*initOnce, succeeded ? (producedWord & ~kInitOnceStateBits) | kInitOnceDone : 0);
    lock.unlock();
    state.initOnceChanged.notify_all();
    if (succeeded && context != nullptr) {
        *context = produced;
    }
    return succeeded ? TRUE : FALSE;
}

// --- Slim reader/writer locks ------------------------------------------------------------------

namespace {

// A failing lock operation (a thread taking a lock it holds, say) deadlocks or corrupts the real
// lock; here it is recorded.
void CheckLockResult(int result, const char* call) {
    if (result != 0) {
        RecordViolation(std::string(call) + " failed: " + std::strerror(result));
    }
}

}  // namespace

// The same kind of lock as SRWLOCK_INIT makes: a stream of readers does not starve a writer.
void WINAPI InitializeSRWLock(PSRWLOCK lock) {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    CheckLockResult(pthread_rwlock_init(&lock->lock, &attributes), "InitializeSRWLock");
    pthread_rwlockattr_destroy(&attributes);
}

void WINAPI AcquireSRWLockExclusive(PSRWLOCK lock) {
    CheckLockResult(pthread_rwlock_wrlock(&lock->lock), "AcquireSRWLockExclusive");
}

void WINAPI ReleaseSRWLockExclusive(PSRWLOCK lock) {
    CheckLockResult(pthread_rwlock_unlock(&lock->lock), "ReleaseSRWLockExclusive");
}

void WINAPI AcquireSRWLockShared(PSRWLOCK lock) {
    CheckLockResult(pthread_rwlock_rdlock(&lock->lock), "AcquireSRWLockShared");
}

void WINAPI ReleaseSRWLockShared(PSRWLOCK lock) {
    CheckLockResult(pthread_rwlock_unlock(&lock->lock), "ReleaseSRWLockShared");
}

// --- Posted messages ---------------------------------------------------------------------------

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (EnterCall(Call::PostMessageW).Fails()) {
        return FALSE;
    }
    const sim::PostedMessage posted{window, message, wParam, lParam, std::this_thread::get_id()};
    State& state = TheState();
    const bool kept = !state.quiet.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(state.windowsMutex);
        std::vector<sim::PostedMessage>* queue = &state.threadQueuePosts;
        if (window != nullptr) {
            const auto found = state.windows.find(window);
            if (found == state.windows.end() || !found->second.alive) {
                return FALSE;
            }
            queue = &found->second.queue;
        }
        state.postCount.fetch_add(1);
        if (kept) {
            queue->push_back(posted);
            state.allMessages.push_back(posted);
        }
    }
    if (kept) {
        state.messagePosted.notify_all();
    }
    return TRUE;
}
