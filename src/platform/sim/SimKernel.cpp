// Kernel and window-messaging services: events, processes, registered waits, the last error,
// one-time initialisation, slim reader/writer locks and posted messages.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "platform/sim/SimState.h"

using sim::detail::Call;
using sim::detail::CallOutcome;
using sim::detail::EnterCall;
using sim::detail::Process;
using sim::detail::ProcessHandle;
using sim::detail::RecordViolation;
using sim::detail::RegisteredWait;
using sim::detail::SimEvent;
using sim::detail::State;
using sim::detail::TheState;

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

void SetLastErrorCode(long code) {
    lastError = static_cast<DWORD>(code);
}

// The last error that an injected failure leaves: the system error code inside an
// HRESULT_FROM_WIN32 code, any other code as it is, so that HRESULT_FROM_WIN32 gives it back.
void SetLastErrorOf(HRESULT injected) {
    const auto code = static_cast<DWORD>(injected);
    constexpr DWORD kWin32FailurePrefix = 0x80070000u;
    lastError = (code & 0xFFFF0000u) == kWin32FailurePrefix ? (code & 0xFFFFu) : code;
}

// Whether a registered wait that has not been unregistered waits on the handle; the registry's
// mutex is held.
bool HasRegisteredWait(const State& state, HANDLE handle) {
    return std::any_of(state.waits.begin(), state.waits.end(), [handle](const auto& entry) {
        return entry.second->registered && !entry.second->done && entry.second->object == handle;
    });
}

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
        RecordViolation(std::string(call) + (state.processHandles.count(handle) != 0
                                                 ? " on a process handle"
                                                 : " on an unknown handle"));
        return nullptr;
    }
    if (found->second->closed) {
        RecordViolation(std::string(call) + " on a closed event");
        return nullptr;
    }
    return found->second.get();
}

// What a wait on the handle waits for: the event, or the end of the process, whose handle must
// have been opened with SYNCHRONIZE. Null, with the last error set, when there is nothing to
// wait for; an unknown or closed handle is also a violation.
SimEvent* WaitableOf(HANDLE handle, const char* call) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.eventsMutex);
    if (const auto event = state.events.find(handle); event != state.events.end()) {
        if (!event->second->closed) {
            return event->second.get();
        }
        RecordViolation(std::string(call) + " on a closed event");
    } else if (const auto process = state.processHandles.find(handle);
               process != state.processHandles.end()) {
        if (process->second->closed) {
            RecordViolation(std::string(call) + " on a closed process handle");
        } else if ((process->second->access & SYNCHRONIZE) == 0) {
            SetLastErrorCode(ERROR_ACCESS_DENIED);
            return nullptr;
        } else {
            return &process->second->process->ended;
        }
    } else if (handle != nullptr) {
        RecordViolation(std::string(call) + " on an unknown handle");
    }
    SetLastErrorCode(ERROR_INVALID_HANDLE);
    return nullptr;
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
    SimEvent* event = WaitableOf(handle, "WaitForSingleObject");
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

// Closes an event or a process handle, which stays known until Reset, so that a later use is
// recognised.
BOOL WINAPI CloseHandle(HANDLE handle) {
    if (EnterCall(Call::CloseHandle).Fails() || handle == nullptr) {
        return FALSE;
    }
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.eventsMutex);
    bool* closed = nullptr;
    const char* kind = "event";
    if (const auto event = state.events.find(handle); event != state.events.end()) {
        closed = &event->second->closed;
    } else if (const auto process = state.processHandles.find(handle);
               process != state.processHandles.end()) {
        closed = &process->second->closed;
        kind = "process handle";
    } else {
        RecordViolation("CloseHandle on an unknown handle");
        return FALSE;
    }
    if (*closed) {
        RecordViolation(std::string("CloseHandle on a closed ") + kind);
        return FALSE;
    }
    if (HasRegisteredWait(state, handle)) {
        // The platform leaves the wait's behaviour undefined from here on.
        RecordViolation(std::string("CloseHandle on a ") + kind +
                        " that a registered wait waits on");
    }
    *closed = true;
    return TRUE;
}

DWORD WINAPI GetLastError() {
    return lastError;
}

// --- Processes -----------------------------------------------------------------------------------

HANDLE WINAPI OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
    const CallOutcome outcome = EnterCall(Call::OpenProcess);
    if (outcome.Fails()) {
        SetLastErrorOf(outcome.InjectedResult());
        return nullptr;
    }
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.eventsMutex);
    const auto found = state.liveProcesses.find(processId);
    if (found == state.liveProcesses.end()) {
        SetLastErrorCode(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto handle = std::make_unique<ProcessHandle>(ProcessHandle{found->second, desiredAccess});
    const HANDLE opened = handle.get();
    state.processHandles.emplace(opened, std::move(handle));
    return opened;
}

namespace {

// The path as the kernel names it: the drive letter becomes its volume's device.
std::wstring NativePathOf(const std::wstring& path) {
    const bool hasDrive =
        path.size() >= 2 && path[1] == L':' &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    if (!hasDrive) {
        return path;
    }
    const int volume = (path[0] | 0x20) - L'a' + 1;
    return L"\\Device\\HarddiskVolume" + std::to_wstring(volume) + path.substr(2);
}

// The image path of the process that the handle names, when it may be asked; the last error
// otherwise.
std::optional<std::wstring> ImagePathOf(HANDLE handle) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.eventsMutex);
    const auto found = state.processHandles.find(handle);
    if (found == state.processHandles.end() || found->second->closed) {
        if (handle != nullptr && state.events.count(handle) == 0) {
            RecordViolation(std::string("QueryFullProcessImageNameW on ") +
                            (found == state.processHandles.end() ? "an unknown" : "a closed") +
                            " handle");
        }
        SetLastErrorCode(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    constexpr DWORD kMayQuery = PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;
    if ((found->second->access & kMayQuery) == 0) {
        SetLastErrorCode(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    return found->second->process->imagePath;
}

}  // namespace

BOOL WINAPI QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, PDWORD size) {
    const CallOutcome outcome = EnterCall(Call::QueryFullProcessImageNameW);
    if (outcome.Fails()) {
        SetLastErrorOf(outcome.InjectedResult());
        return FALSE;
    }
    if (exeName == nullptr || size == nullptr || (flags & ~DWORD{PROCESS_NAME_NATIVE}) != 0) {
        SetLastErrorCode(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::optional<std::wstring> imagePath = ImagePathOf(process);
    if (!imagePath) {
        return FALSE;
    }
    const std::wstring path = flags == PROCESS_NAME_NATIVE ? NativePathOf(*imagePath) : *imagePath;
    if (*size <= path.size()) {  // no room for the terminating NUL
        SetLastErrorCode(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(path.begin(), path.end(), exeName);
    exeName[path.size()] = L'\0';
    *size = static_cast<DWORD>(path.size());
    return TRUE;
}

// --- Registered waits ----------------------------------------------------------------------------

namespace {

// The handle of the event, which must be a live event of the simulation, signalled without the
// bookkeeping of a call: the platform signals it, not the library.
void SignalCompletion(HANDLE completionEvent) {
    State& state = TheState();
    SimEvent* event = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.eventsMutex);
        const auto found = state.events.find(completionEvent);
        if (found == state.events.end() || found->second->closed) {
            RecordViolation("UnregisterWaitEx with a completion event that is no open event");
            return;
        }
        event = found->second.get();
    }
    Signal(*event, true);
}

// One run of the wait's callback, on a thread of the pool; the last of those running signals the
// completion event that UnregisterWaitEx left.
void RunWaitCallback(RegisteredWait& wait, bool timedOut) {
    {
        std::lock_guard<std::mutex> lock(wait.event->mutex);
        wait.callbackThreads.push_back(std::this_thread::get_id());
    }
    try {
        wait.callback(wait.context, timedOut ? TRUE : FALSE);
    } catch (...) {
        RecordViolation("exception escaped into the platform thread from a wait's callback");
    }
    HANDLE completion = nullptr;
    {
        std::lock_guard<std::mutex> lock(wait.event->mutex);
        std::vector<std::thread::id>& threads = wait.callbackThreads;
        threads.erase(std::find(threads.begin(), threads.end(), std::this_thread::get_id()));
        if (--wait.callbacksRunning == 0) {
            completion = std::exchange(wait.completionEvent, nullptr);
        }
    }
    wait.callbacksSettled.notify_all();
    if (completion != nullptr) {
        SignalCompletion(completion);
    }
}

// The wait's own thread: waits for the object, or the time, and hands the callback to the pool;
// ends when the wait is unregistered, or after its one firing.
void RunWait(RegisteredWait& wait) {
    SimEvent& event = *wait.event;
    std::unique_lock<std::mutex> lock(event.mutex);
    const auto signalledOrCancelled = [&] { return event.set || wait.cancelled; };
    for (;;) {
        if (wait.milliseconds == INFINITE) {
            event.signalled.wait(lock, signalledOrCancelled);
        } else {
            event.signalled.wait_for(lock, std::chrono::milliseconds(wait.milliseconds),
                                     signalledOrCancelled);
        }
        if (wait.cancelled) {
            return;
        }
        const bool timedOut = !event.set;
        if (event.set && !event.manualReset) {
            event.set = false;
        }
        ++wait.callbacksRunning;
        TheState().pool.Submit([&wait, timedOut] { RunWaitCallback(wait, timedOut); });
        if (wait.once) {
            wait.done = true;
            return;
        }
        // An object that stays signalled would otherwise start callbacks without end.
        wait.callbacksSettled.wait(lock,
                                   [&] { return wait.callbacksRunning == 0 || wait.cancelled; });
    }
}

}  // namespace

BOOL WINAPI RegisterWaitForSingleObject(PHANDLE newWaitObject, HANDLE object,
                                        WAITORTIMERCALLBACK callback, PVOID context,
                                        ULONG milliseconds, ULONG flags) {
    const CallOutcome outcome = EnterCall(Call::RegisterWaitForSingleObject);
    if (outcome.Fails()) {
        SetLastErrorOf(outcome.InjectedResult());
        return FALSE;
    }
    if (newWaitObject == nullptr || callback == nullptr) {
        SetLastErrorCode(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SimEvent* const event = WaitableOf(object, "RegisterWaitForSingleObject");
    if (event == nullptr) {
        return FALSE;
    }
    auto wait = std::make_unique<RegisteredWait>();
    wait->event = event;
    wait->object = object;
    wait->callback = callback;
    wait->context = context;
    wait->milliseconds = milliseconds;
    wait->once = (flags & WT_EXECUTEONLYONCE) != 0;
    RegisteredWait& registered = *wait;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.eventsMutex);
        state.waits.emplace(&registered, std::move(wait));
        registered.waiter = std::thread(RunWait, std::ref(registered));
    }
    *newWaitObject = &registered;
    return TRUE;
}

namespace {

// The registered wait that the handle names, taken out of the registrations; null, and a
// violation, for one that is unknown or was unregistered already.
RegisteredWait* TakeRegisteredWait(HANDLE waitHandle) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.eventsMutex);
    const auto found = state.waits.find(waitHandle);
    if (found == state.waits.end() || !found->second->registered) {
        RecordViolation(found == state.waits.end() ? "UnregisterWaitEx on an unknown wait"
                                                   : "UnregisterWaitEx on a wait unregistered "
                                                     "already");
        return nullptr;
    }
    found->second->registered = false;
    return found->second.get();
}

}  // namespace

namespace {

BOOL EndWait(RegisteredWait* wait, HANDLE completionEvent);

}  // namespace

BOOL WINAPI UnregisterWaitEx(HANDLE waitHandle, HANDLE completionEvent) {
    const CallOutcome outcome = EnterCall(Call::UnregisterWaitEx);
    if (outcome.Fails()) {
        SetLastErrorOf(outcome.InjectedResult());
        return FALSE;
    }
    RegisteredWait* const wait = TakeRegisteredWait(waitHandle);
    if (wait == nullptr) {
        SetLastErrorCode(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const BOOL ended = EndWait(wait, completionEvent);
    // The wait's own thread ends at once once the wait is cancelled: it is joined here, so that
    // no thread of an unregistered wait outlives the call (the callbacks run on other threads).
    if (wait->waiter.joinable() && wait->waiter.get_id() != std::this_thread::get_id()) {
        wait->waiter.join();
    }
    return ended;
}

namespace {

BOOL EndWait(RegisteredWait* wait, HANDLE completionEvent) {
    std::unique_lock<std::mutex> lock(wait->event->mutex);
    wait->cancelled = true;
    wait->event->signalled.notify_all();  // wakes the wait's thread, which ends
    wait->callbacksSettled.notify_all();
    if (wait->callbacksRunning == 0) {
        lock.unlock();
        if (completionEvent != nullptr && completionEvent != INVALID_HANDLE_VALUE) {
            SignalCompletion(completionEvent);
        }
        return TRUE;
    }
    if (completionEvent == INVALID_HANDLE_VALUE) {
        const std::vector<std::thread::id>& threads = wait->callbackThreads;
        if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) !=
            threads.end()) {
            RecordViolation("UnregisterWaitEx waiting for its own callback, from inside it");
            return TRUE;
        }
        wait->callbacksSettled.wait(lock, [wait] { return wait->callbacksRunning == 0; });
        return TRUE;
    }
    if (completionEvent != nullptr) {
        wait->completionEvent = completionEvent;
        return TRUE;
    }
    SetLastErrorCode(ERROR_IO_PENDING);  // unregistered, with a callback still running
    return FALSE;
}

}  // namespace

namespace sim::detail {

void EndRegisteredWaits() {
    State& state = TheState();
    std::vector<RegisteredWait*> waits;
    {
        std::lock_guard<std::mutex> lock(state.eventsMutex);
        for (const auto& entry : state.waits) {
            waits.push_back(entry.second.get());
        }
    }
    for (RegisteredWait* wait : waits) {
        {
            std::lock_guard<std::mutex> lock(wait->event->mutex);
            wait->cancelled = true;
        }
        wait->event->signalled.notify_all();
        wait->callbacksSettled.notify_all();
        if (wait->waiter.joinable()) {
            wait->waiter.join();
        }
    }
}

}  // namespace sim::detail

void sim::Simulation::AddProcess(DWORD pid, std::wstring imagePath) {
    if (pid == 0 || imagePath.empty()) {
        throw std::invalid_argument("a process has a pid other than 0 and an image path");
    }
    std::lock_guard<std::mutex> lock(state_->eventsMutex);
    if (state_->liveProcesses.count(pid) != 0) {
        throw std::invalid_argument("the process " + std::to_string(pid) + " runs already");
    }
    state_->processes.push_back(std::make_unique<Process>(pid, std::move(imagePath)));
    state_->liveProcesses[pid] = state_->processes.back().get();
}

void sim::Simulation::EndProcess(DWORD pid) {
    Process* ended = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_->eventsMutex);
        const auto found = state_->liveProcesses.find(pid);
        if (found == state_->liveProcesses.end()) {
            throw std::invalid_argument("no process " + std::to_string(pid) + " runs");
        }
        ended = found->second;
        state_->liveProcesses.erase(found);
    }
    Signal(ended->ended, true);
}

int sim::Simulation::OpenProcessHandles() const {
    std::lock_guard<std::mutex> lock(state_->eventsMutex);
    return static_cast<int>(
        std::count_if(state_->processHandles.begin(), state_->processHandles.end(),
                      [](const auto& handle) { return !handle.second->closed; }));
}

int sim::Simulation::RegisteredWaits() const {
    std::lock_guard<std::mutex> lock(state_->eventsMutex);
    return static_cast<int>(
        std::count_if(state_->waits.begin(), state_->waits.end(),
                      [](const auto& wait) { return wait.second->registered; }));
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
