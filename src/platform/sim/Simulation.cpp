// The simulation's singleton, its fixture API, the call bookkeeping and the delivery of
// notifications to the library's callback objects.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/DeviceProperties.h"
#include "platform/sim/SimState.h"

namespace sim {

namespace detail {

// The enum value is the position of the name in kCallNames, so that table and Call must stay in
// the same order. "SetEvent", for instance, is found at index 5 and becomes Call::SetEvent. The
// static_assert beside the table compares only the sizes, so two swapped entries would go
// unnoticed.
Call CallNamed(const std::string& name) {
    for (std::size_t index = 0; index < kCallNames.size(); ++index) {
        if (name == kCallNames[index]) {
            return static_cast<Call>(index);
        }
    }
    throw std::invalid_argument("the simulation has no call named \"" + name + "\"");
}

// Skipped occurrences are used up before failing ones. With skip 1 and times 2, the first
// occurrence passes, the second and third fail, and the fourth and later ones pass. A negative
// times is not counted down, so it strikes without end. The counters change here without any
// locking, so the caller must hold the mutex that guards the fault.
bool Fault::Strikes() {
    if (skip > 0) {
        --skip;
        return false;
    }
    if (times == 0) {
        return false;
    }
    if (times > 0) {
        --times;
    }
    return true;
}

namespace {

// Counts the nested callback calls on this thread. InvokeIfRegistered raises and lowers it, and
// InsideNotification reads it. Inline delivery can nest one callback inside another, which a plain
// flag would get wrong when the inner one returned.
thread_local int notificationDepth = 0;

void WaitWhileHeld(Call call) {
    State& state = TheState();
    std::unique_lock<std::mutex> lock(state.holdMutex);
    // The caller saw only the lock-free anyHeld hint, which says that some call is held but not
    // which, so the answer for this call is looked up under the mutex.
    if (!state.held[IndexOf(call)]) {
        return;
    }
    // Counted before the notification, so that a test blocked in WaitUntilHeld finds a waiter when
    // it wakes. Each waiter counts itself out again below, which is why ReleaseHeldCalls leaves
    // waitingAtHold alone.
    ++state.waitingAtHold[IndexOf(call)];
    state.holdChanged.notify_all();
    state.holdChanged.wait(lock, [&] { return !state.held[IndexOf(call)]; });
    --state.waitingAtHold[IndexOf(call)];
}

// The order is count and fault first, then hold, then delay. A call that is held or sleeping
// therefore already shows in CallCount, and its fault was decided when it arrived, not when it was
// let go.
CallOutcome EnterCounted(Call call, bool logged) {
    State& state = TheState();
    std::optional<HRESULT> injected;
    // Quiet mode skips the count, the log and the fault, so an armed fault neither strikes nor is
    // used up meanwhile. Holds and delays still apply.
    if (!state.quiet.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(state.callsMutex);
        State::CallRecord& record = state.calls[IndexOf(call)];
        ++record.count;
        if (logged) {
            state.callLog.push_back(call);
        }
        // Decided under the same lock as the count, so that of several threads making the call at
        // once exactly as many are failed as the fault asks for.
        if (record.fault && record.fault->Strikes()) {
            injected = record.fault->result;
        }
    }
    if (state.anyHeld.load()) {
        WaitWhileHeld(call);
    }
    const std::int64_t delay =
        state.delayMicroseconds[IndexOf(call)].load(std::memory_order_relaxed);
    if (delay > 0) {
        // Sleeps with callsMutex already released. Other threads can enter their calls meanwhile,
        // so a delay on one call does not hold up the rest.
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    }
    return CallOutcome(injected);
}

}  // namespace

CallOutcome EnterCall(Call call) {
    return EnterCounted(call, true);
}

CallOutcome EnterAllocation(Call call) {
    return EnterCounted(call, false);
}

void RecordViolation(std::string violation) {
    // Often called with another simulation mutex held, as in WaitForCallbackToSettle, so nothing
    // here may take a second lock.
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.violationsMutex);
    state.violations.push_back(std::move(violation));
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const wchar_t character : text) {
        const auto code = static_cast<std::uint32_t>(character);
        // One character out for each wchar_t in; anything beyond ASCII becomes a question mark, so
        // different ids can give the same text. It is fit for messages, not for comparing ids.
        narrow.push_back(code < 0x80 ? static_cast<char>(code) : '?');
    }
    return narrow;
}

UINT StepNearest(float scalar, UINT stepCount) {
    const float clamped = scalar >= 0.0f ? std::min(scalar, 1.0f) : 0.0f;  // NaN goes to 0
    // Steps run from 0 to stepCount - 1, hence the factor. With 11 steps a scalar of 0.25 gives
    // 2.5, which lround takes away from zero to step 3; 1.0 gives step 10. A stepCount of 0 would
    // wrap around, so callers must pass at least 1; SetStepCount insists on 2.
    return static_cast<UINT>(std::lround(clamped * static_cast<float>(stepCount - 1)));
}

// Builds the data by value from the endpoint as it is now, so the caller can fill it under the
// lock and deliver it afterwards. A null context becomes GUID_NULL.
AUDIO_VOLUME_NOTIFICATION_DATA NotificationOf(const EndpointState& endpoint, LPCGUID context) {
    AUDIO_VOLUME_NOTIFICATION_DATA data{};
    data.guidEventContext = context != nullptr ? *context : GUID_NULL;
    data.bMuted = endpoint.mute;
    data.fMasterVolume = endpoint.scalar;
    // The structure has room for one channel value in afChannelVolumes, so the single channel
    // simply repeats the master level.
    data.nChannels = 1;
    data.afChannelVolumes[0] = endpoint.scalar;
    return data;
}

namespace {

// A library callback that throws would end the process on the real platform's thread; here it is
// caught at the boundary and recorded.
void RunAtPlatformBoundary(const std::function<void()>& work) {
    // Only the work that threw is cut short. InvokeIfRegistered wraps each callback separately, so
    // the remaining callbacks of a delivery are still told, and its own bookkeeping after the call
    // still runs.
    try {
        work();
    } catch (const std::exception& error) {
        RecordViolation(std::string("exception escaped into the platform thread: ") + error.what());
    } catch (...) {
        RecordViolation("exception escaped into the platform thread");
    }
}

// Adds one call of that kind, and how long it took, to the callback clocks.
void ClockCallback(CallbackKind kind, std::chrono::nanoseconds took) {
    State::CallbackClock& clock = TheState().callbackClocks[static_cast<std::size_t>(kind)];
    const std::int64_t nanoseconds = took.count();
    clock.calls.fetch_add(1);
    clock.totalNanoseconds.fetch_add(nanoseconds);
    std::int64_t longest = clock.longestNanoseconds.load();
    // A failed exchange reloads `longest` with the value another thread stored, so the loop ends
    // either when this time is written or when a time at least as long is already there.
    while (nanoseconds > longest &&
           !clock.longestNanoseconds.compare_exchange_weak(longest, nanoseconds)) {
    }
}

}  // namespace

// `target` is the key of the activity record and must be the same pointer that Unregister later
// passes to WaitForCallbackToSettle. `registered` runs with State::mutex held, so it must not lock
// that mutex itself.
void InvokeIfRegistered(CallbackKind kind, const void* target,
                        const std::function<bool(const State&)>& registered,
                        const std::function<void()>& call) {
    State& state = TheState();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // The check and the in-flight count share one lock. An Unregister that removes its
        // registration under this mutex either comes first, and the call is skipped, or comes
        // later and finds the call in `activity` to wait for. Splitting the two would let a
        // callback run after Unregister had returned.
        if (!registered(state)) {
            return;
        }
        CallbackActivity& activity = state.activity[target];
        ++activity.inFlight;
        // The thread is noted so that WaitForCallbackToSettle can tell a callback that unregisters
        // itself from an unregistration on another thread. Nested calls on the same target list
        // the same thread more than once.
        activity.threads.push_back(std::this_thread::get_id());
    }
    const auto start = std::chrono::steady_clock::now();
    ++notificationDepth;
    RunAtPlatformBoundary(call);
    --notificationDepth;
    ClockCallback(kind, std::chrono::steady_clock::now() - start);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // The entry is looked up again because the lock was given up during the call. It must
        // still be there: it is erased only when its count reaches zero, and this call is still
        // counted. Reset clears the map, but only after it has waited for the notifier and the
        // pool.
        const auto found = state.activity.find(target);
        std::vector<std::thread::id>& threads = found->second.threads;
        // Removes a single entry for this thread, so that an outer call on the same target, still
        // running, stays listed.
        threads.erase(std::find(threads.begin(), threads.end(), std::this_thread::get_id()));
        if (--found->second.inFlight == 0) {
            // An absent entry is what WaitForCallbackToSettle takes as settled, so a record with a
            // count of zero must not be left behind.
            state.activity.erase(found);
        }
    }
    state.callbackSettled.notify_all();
}

namespace {

// Takes a copy so that the callbacks can run without the mutex and may register or unregister
// clients themselves. A client in the copy may be gone by its turn, which is why
// InvokeIfRegistered asks IsClientRegistered again. A client registered twice appears twice and is
// told twice.
std::vector<IMMNotificationClient*> RegisteredClients() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<IMMNotificationClient*> clients;
    for (const ClientRegistration& registration : state.clients) {
        clients.push_back(registration.client);
    }
    return clients;
}

bool IsClientRegistered(const State& state, const IMMNotificationClient* client) {
    return std::any_of(
        state.clients.begin(), state.clients.end(),
        [client](const ClientRegistration& registration) { return registration.client == client; });
}

std::vector<IAudioEndpointVolumeCallback*> VolumeCallbacksOf(const std::wstring& deviceId) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<IAudioEndpointVolumeCallback*> callbacks;
    for (const VolumeRegistration& registration : state.volumeCallbacks) {
        if (registration.deviceId == deviceId) {
            callbacks.push_back(registration.callback);
        }
    }
    return callbacks;
}

// Compares the device as well as the callback, because one callback object may be registered on
// the controls of several devices and lose only one of those registrations.
bool IsVolumeCallbackRegistered(const State& state, const std::wstring& deviceId,
                                const IAudioEndpointVolumeCallback* callback) {
    return std::any_of(state.volumeCallbacks.begin(), state.volumeCallbacks.end(),
                       [&](const VolumeRegistration& registration) {
                           return registration.callback == callback &&
                                  registration.deviceId == deviceId;
                       });
}

// Tells every registered notification client, each in turn.
void NotifyClients(std::function<void(IMMNotificationClient&)> notification) {
    // The list of clients is read when the delivery runs, not when it is queued. A client that
    // registers between the two is told, and one that unregisters is not.
    Deliver([notification = std::move(notification)] {
        for (IMMNotificationClient* client : RegisteredClients()) {
            InvokeIfRegistered(
                CallbackKind::DeviceReport, client,
                [client](const State& state) { return IsClientRegistered(state, client); },
                [&] { notification(*client); });
        }
    });
}

// Queued reports outlive the caller's pointer, so the text is copied into the delivery. Null is
// kept apart from an empty text, and TextOf turns it back into null for the callback.
std::optional<std::wstring> CopyOf(const wchar_t* text) {
    return text != nullptr ? std::optional<std::wstring>(text) : std::nullopt;
}

// The pointer is good only as long as `text` lives. In the reports that is the copy captured by
// the delivery, which lasts until the clients have been told.
const wchar_t* TextOf(const std::optional<std::wstring>& text) {
    return text ? text->c_str() : nullptr;
}

// The caller must hold State::mutex and use the reference only while holding it, because
// RemoveDevice may erase the device afterwards.
Device& DeviceNamed(State& state, const std::wstring& id) {
    const auto found = state.devices.find(id);
    if (found == state.devices.end()) {
        throw std::invalid_argument("the simulation has no device \"" + Narrow(id) + "\"");
    }
    return found->second;
}

void CheckFlow(EDataFlow flow) {
    // Rejects eAll as well. The flow is also used as the row index into State::defaults, which has
    // two rows, so a wider value would reach past them.
    if (flow != eRender && flow != eCapture) {
        throw std::invalid_argument("a device's flow is eRender or eCapture");
    }
}

void CheckFlowAndRole(EDataFlow flow, ERole role) {
    CheckFlow(flow);
    const int roleIndex = static_cast<int>(role);
    if (roleIndex < 0 || roleIndex >= static_cast<int>(ERole_enum_count)) {
        throw std::invalid_argument("no such role");
    }
}

void AlignStep(EndpointState& endpoint) {
    // Has to follow each change of scalar or stepCount, or the step would no longer match the
    // level. With 5 steps, a scalar of 0.5 gives step 2; after a change to 11 steps it gives step
    // 5.
    endpoint.step = StepNearest(endpoint.scalar, endpoint.stepCount);
}

// The caller holds windowsMutex. A null window means the thread's own queue, an unknown handle
// gives null, and a destroyed window still has its queue because DestroyWindow keeps the entry.
std::vector<PostedMessage>* QueueOf(State& state, HWND window) {
    if (window == nullptr) {
        return &state.threadQueuePosts;
    }
    const auto found = state.windows.find(window);
    return found != state.windows.end() ? &found->second.queue : nullptr;
}

}  // namespace

bool InsideNotification() {
    return notificationDepth > 0;
}

void Deliver(std::function<void()> delivery) {
    State& state = TheState();
    // Inline delivery runs the callbacks on the calling thread before this returns. Since they
    // take State::mutex, a caller that still held it would lock it twice. The mode is read once
    // for each delivery, so changing it does not move work that is already queued.
    if (state.delivery.load() == Delivery::Inline) {
        RunAtPlatformBoundary(delivery);
    } else {
        state.notifier.Post(std::move(delivery));
    }
}

void NotifyVolumeCallbacks(const std::wstring& deviceId,
                           const AUDIO_VOLUME_NOTIFICATION_DATA& data) {
    // Both the id and the data are captured by value, since the delivery may run after the caller
    // has returned. The callbacks themselves are looked up only then.
    Deliver([deviceId, data] {
        for (IAudioEndpointVolumeCallback* callback : VolumeCallbacksOf(deviceId)) {
            InvokeIfRegistered(
                CallbackKind::VolumeNotification, callback,
                [&](const State& state) {
                    return IsVolumeCallbackRegistered(state, deviceId, callback);
                },
                [&] {
                    // The reference keeps the callback object alive if the library drops its own
                    // last one during OnNotify. It is given back while the call still counts as in
                    // flight, so an Unregister that waits also waits for this Release.
                    const CallReference held(callback);
                    // Each callback gets a fresh copy, so one that writes to the structure does
                    // not change what the next one sees.
                    AUDIO_VOLUME_NOTIFICATION_DATA delivered = data;
                    callback->OnNotify(&delivered);
                });
        }
    });
}

void WaitForCallbackToSettle(std::unique_lock<std::mutex>& lock, const void* callback) {
    State& state = TheState();
    // With waiting switched off through SetUnregisterWaits, Unregister returns while a call may
    // still be running on the callback, which lets a test exercise that case.
    if (!state.unregisterWaits.load()) {
        return;
    }
    const auto found = state.activity.find(callback);
    if (found == state.activity.end()) {
        return;
    }
    const std::vector<std::thread::id>& threads = found->second.threads;
    if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) != threads.end()) {
        // Waiting here would wait for this very thread; the real platform deadlocks or fails.
        RecordViolation("callback unregistered itself while a call on it was running");
        return;
    }
    // The wait gives up State::mutex, which InvokeIfRegistered needs to count its call out, and
    // holds it again on return. Anything the caller read from the state before this may have
    // changed by then.
    state.callbackSettled.wait(lock, [&] { return state.activity.count(callback) == 0; });
}

NotificationThread::~NotificationThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that Run cannot miss it between checking its condition and going
        // to sleep. Run leaves only once the queue is empty, so work that is already posted still
        // runs before the join.
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void NotificationThread::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(work));
        // The thread starts with the first piece of work. Run begins by locking mutex_, which is
        // held here, so no work can run before threadId_ is set and IsCurrentThread can recognise
        // the thread.
        if (!thread_.joinable()) {
            thread_ = std::thread(&NotificationThread::Run, this);
            threadId_ = thread_.get_id();
        }
    }
    changed_.notify_all();
}

bool NotificationThread::WaitUntilIdleFor(std::chrono::milliseconds timeout) {
    // Work on this thread would wait for its own busy_ flag to fall. It gets a violation and an
    // immediate false instead of sitting out the timeout.
    if (IsCurrentThread()) {
        RecordViolation("the notification thread waited for itself to go idle");
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue alone is not enough: Run takes the last piece of work off the queue before
    // running it, and busy_ covers that time.
    return changed_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
}

void NotificationThread::WaitUntilIdle() {
    if (IsCurrentThread()) {
        RecordViolation("the notification thread waited for itself to go idle");
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool NotificationThread::IsCurrentThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Before the first Post, threadId_ is the default identifier, which belongs to no running
    // thread, so the answer is false.
    return threadId_ == std::this_thread::get_id();
}

void NotificationThread::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // The wait ended with nothing queued, so the thread is being stopped. As long as work is
        // left, stopping has to wait.
        if (queue_.empty()) {
            return;
        }
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        // Set before the lock is given up. Otherwise a waiter could see an empty queue and an idle
        // thread just before the work begins.
        busy_ = true;
        // The work runs without the lock, so it may post more work or ask IsCurrentThread.
        lock.unlock();
        RunAtPlatformBoundary(work);
        work = nullptr;  // what the work captured goes before the thread counts as idle
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void ThreadPool::Submit(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted on the submitting thread before the new one exists, so that a WaitUntilIdle
        // right after Submit cannot find zero and return too early.
        ++running_;
    }
    // The pool lives as long as the simulation, which is never destroyed, so a thread that has
    // run its work may still count itself out after everything else has gone.
    std::thread([this, run = std::move(work)]() mutable {
        RunAtPlatformBoundary(run);
        // Destroys what the work captured before the thread counts itself out, so that nothing of
        // it is left once WaitUntilIdle returns.
        run = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        changed_.notify_all();
    }).detach();
}

// Must not be called from work that runs in the pool: that work is itself counted in running_, so
// the count could not reach zero.
void ThreadPool::WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace detail

using detail::Device;
using detail::State;

Simulation& Simulation::Instance() {
    // Never destroyed: library code that runs during static destruction still finds the
    // simulation, and the notification thread never outlives the objects it uses.
    static Simulation* const instance = new Simulation();
    return *instance;
}

Simulation::Simulation() : state_(std::make_unique<State>()) {}

Simulation::~Simulation() = default;

// First brings the simulation's threads to rest, then clears the state group by group, each under
// its own mutex and never two at once. The counters that keep stale handles and session ids from
// being reused, and the module references, are left as they are.
void Simulation::Reset() {
    State& state = *state_;
    // Comes first because it posts the releases to the notification thread, which must still be
    // followed by the idle waits below. It also turns keepUnregisteredCallbacks off, which is why
    // the block under State::mutex does not mention it.
    ReleaseKeptVolumeCallbacks();
    state.notifier.WaitUntilIdle();
    detail::EndRegisteredWaits();  // before the pool goes idle: no wait submits callbacks after it
    state.pool.WaitUntilIdle();
    {
        std::lock_guard<std::mutex> lock(state.callsMutex);
        // Clears the counts and the armed faults together, since both live in CallRecord. The
        // allocation fault is kept apart and reset under heapMutex further down.
        state.calls = {};
        state.callLog.clear();
    }
    for (std::atomic<std::int64_t>& delay : state.delayMicroseconds) {
        delay.store(0);
    }
    state.quiet.store(false);
    ReleaseHeldCalls();
    state.threadIdentifiersReused.store(false);
    ClearCallbackTimes();
    {
        std::lock_guard<std::mutex> lock(state.violationsMutex);
        state.violations.clear();
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.devices.clear();
        state.deviceOrder.clear();
        state.defaults = {};
        // Destroys the handed-out objects whatever their reference counts, so pointers to them
        // must not be used after a Reset, and OutstandingReferences has to be read before it.
        state.objects.clear();
        state.clientsNeverUnregistered.insert(state.clientsNeverUnregistered.end(),
                                              state.clients.begin(), state.clients.end());
        state.clients.clear();
        state.volumeCallbacks.clear();
        state.latestVolumeControl = nullptr;
        state.sessions.clear();
        for (const detail::SessionNotificationRegistration& kept : state.sessionNotifications) {
            state.sessionCallbacksNeverUnregistered.push_back(kept.notification);
        }
        for (const detail::SessionEventsRegistration& kept : state.sessionEvents) {
            state.sessionCallbacksNeverUnregistered.push_back(kept.events);
        }
        state.sessionNotifications.clear();
        state.sessionEvents.clear();
        state.duckNotifications.clear();
        state.sessionsUnsupported = false;
        state.activity.clear();
        state.delivery.store(Delivery::OwnThread);
        state.unregisterWaits.store(true);
        state.longestWaitMilliseconds.store(-1);
        state.lastWaitMilliseconds.store(0);
        state.timedOutWaits.store(0);
        state.livePropertyValues.store(0);
    }
    {
        std::lock_guard<std::mutex> lock(state.comMutex);
        state.comThreads.clear();
    }
    {
        std::lock_guard<std::mutex> lock(state.eventsMutex);
        // The waits and handles hold bare pointers to the events and processes, so they go before
        // what they point to. Clearing the waits also needs EndRegisteredWaits to have joined
        // their threads, because destroying a std::thread that is still joinable ends the program.
        state.waits.clear();
        state.processHandles.clear();
        state.liveProcesses.clear();
        state.processes.clear();
        state.events.clear();
    }
    {
        std::lock_guard<std::mutex> lock(state.idStringsMutex);
        state.idStrings.clear();
    }
    {
        std::lock_guard<std::mutex> lock(state.heapMutex);
        state.allocationFault.reset();
        state.liveAllocations.store(0);
        state.liveAllocatedBytes.store(0);
        state.allocations.store(0);
    }
    {
        std::lock_guard<std::mutex> lock(state.windowsMutex);
        state.windows.clear();
        state.threadQueuePosts.clear();
        state.allMessages.clear();
        state.postCount.store(0);
    }
}

// --- Devices -----------------------------------------------------------------------------------

void Simulation::AddDevice(const std::wstring& id, EDataFlow flow, DWORD state) {
    detail::CheckFlow(flow);
    std::lock_guard<std::mutex> lock(state_->mutex);
    Device device;
    device.flow = flow;
    device.state = state;
    // A duplicate leaves the existing device as it was and throws before deviceOrder is touched,
    // so the map and the order list keep naming the same devices.
    if (!state_->devices.emplace(id, device).second) {
        throw std::invalid_argument("the device \"" + detail::Narrow(id) + "\" exists already");
    }
    state_->deviceOrder.push_back(id);
}

void Simulation::RemoveDevice(const std::wstring& id) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Also makes sure that the std::find below finds the id, as erasing the end iterator would be
    // undefined. Defaults that name the device are not changed, and no client is told;
    // ReportDeviceRemoved does that separately.
    detail::DeviceNamed(*state_, id);  // throws for a device never added
    state_->devices.erase(id);
    std::vector<std::wstring>& order = state_->deviceOrder;
    order.erase(std::find(order.begin(), order.end(), id));
}

// Changes the world without telling anybody; SwitchDefault does both. The id is stored without
// checking that such a device exists.
void Simulation::SetDefault(EDataFlow flow, ERole role, const std::wstring& id) {
    detail::CheckFlowAndRole(flow, role);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->defaults[static_cast<std::size_t>(flow)][static_cast<std::size_t>(role)] = id;
}

void Simulation::SetDefaultForAllRoles(EDataFlow flow, const std::wstring& id) {
    // Each role takes the lock separately, so another thread can for a moment see the new default
    // for one role and the old one for the next.
    for (const ERole role : {eConsole, eMultimedia, eCommunications}) {
        SetDefault(flow, role, id);
    }
}

void Simulation::AddDefaultRenderDevice(const std::wstring& id) {
    AddDevice(id, eRender);
    SetDefaultForAllRoles(eRender, id);
}

// Sets the level silently, where ChangeVolume also notifies. The scalar is stored as given and
// only the step is clamped: 1.5 stays 1.5, but the step becomes the highest one.
void Simulation::SetEndpoint(const std::wstring& id, float scalar, BOOL mute) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    EndpointState& endpoint = detail::DeviceNamed(*state_, id).endpoint;
    endpoint.scalar = scalar;
    endpoint.mute = mute;
    detail::AlignStep(endpoint);
}

void Simulation::SetFriendlyName(const std::wstring& id, const std::wstring& name) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    detail::DeviceNamed(*state_, id).friendlyName = name;
}

long Simulation::LivePropertyValues() const {
    return state_->livePropertyValues.load();
}

long Simulation::LiveIdStrings() const {
    std::lock_guard<std::mutex> lock(state_->idStringsMutex);
    return static_cast<long>(state_->idStrings.size());
}

void Simulation::SetStepCount(const std::wstring& id, UINT stepCount) {
    // Checked before anything changes. StepNearest multiplies by stepCount - 1, which is 0 for a
    // single step and wraps around for none.
    if (stepCount < 2) {
        throw std::invalid_argument("an endpoint has at least two steps");
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    EndpointState& endpoint = detail::DeviceNamed(*state_, id).endpoint;
    endpoint.stepCount = stepCount;
    detail::AlignStep(endpoint);
}

EndpointState Simulation::Endpoint(const std::wstring& id) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return detail::DeviceNamed(*state_, id).endpoint;
}

// --- Platform events ---------------------------------------------------------------------------

void Simulation::ChangeVolume(const std::wstring& id, float scalar, BOOL mute,
                              const GUID& context) {
    // Filled under the lock but sent after it, because Deliver wants no simulation mutex held.
    // Each notification therefore carries the level of its own change, even if another change has
    // followed by the time it is delivered.
    AUDIO_VOLUME_NOTIFICATION_DATA data;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        EndpointState& endpoint = detail::DeviceNamed(*state_, id).endpoint;
        endpoint.scalar = scalar;
        endpoint.mute = mute;
        detail::AlignStep(endpoint);
        data = detail::NotificationOf(endpoint, &context);
    }
    detail::NotifyVolumeCallbacks(id, data);
}

void Simulation::SwitchDefault(EDataFlow flow, ERole role, const std::wstring& id) {
    SetDefault(flow, role, id);
    // An empty id becomes a null pointer, the way Windows reports that no default device is left.
    ReportDefaultChanged(flow, role, id.empty() ? nullptr : id.c_str());
}

void Simulation::ReportDefaultChanged(EDataFlow flow, ERole role, const wchar_t* id) {
    // Sends the report without touching State::defaults, so a test can also send one that does not
    // match the world, or one with a null id.
    detail::NotifyClients([flow, role, copy = detail::CopyOf(id)](IMMNotificationClient& client) {
        client.OnDefaultDeviceChanged(flow, role, detail::TextOf(copy));
    });
}

void Simulation::ChangeDeviceState(const std::wstring& id, DWORD state) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Stored before the report goes out, so a client that asks for the state from its callback
        // gets the new one, or a later one if the device has changed again since.
        detail::DeviceNamed(*state_, id).state = state;
    }
    ReportDeviceState(id.c_str(), state);
}

void Simulation::ReportDeviceState(const wchar_t* id, DWORD state) {
    detail::NotifyClients([state, copy = detail::CopyOf(id)](IMMNotificationClient& client) {
        client.OnDeviceStateChanged(detail::TextOf(copy), state);
    });
}

void Simulation::ReportDeviceAdded(const wchar_t* id) {
    detail::NotifyClients([copy = detail::CopyOf(id)](IMMNotificationClient& client) {
        client.OnDeviceAdded(detail::TextOf(copy));
    });
}

void Simulation::ReportDeviceRemoved(const wchar_t* id) {
    detail::NotifyClients([copy = detail::CopyOf(id)](IMMNotificationClient& client) {
        client.OnDeviceRemoved(detail::TextOf(copy));
    });
}

void Simulation::ReportPropertyValueChanged(const wchar_t* id) {
    ReportPropertyValueChanged(id, PROPERTYKEY{GUID_NULL, 0});
}

void Simulation::ReportPropertyValueChanged(const wchar_t* id, const PROPERTYKEY& key) {
    detail::NotifyClients([key, copy = detail::CopyOf(id)](IMMNotificationClient& client) {
        client.OnPropertyValueChanged(detail::TextOf(copy), key);
    });
}

void Simulation::RenameDevice(const std::wstring& id, const std::wstring& name) {
    // The name goes in first, so that a client reading it in answer to the report finds the new
    // one.
    SetFriendlyName(id, name);
    ReportPropertyValueChanged(id.c_str(), ardune::platform::kFriendlyNameKey);
}

void Simulation::SetDelivery(Delivery delivery) {
    state_->delivery.store(delivery);
}

DWORD Simulation::LastWaitTimeout() const {
    return state_->lastWaitMilliseconds.load();
}

void Simulation::SetUnregisterWaits(bool waits) {
    state_->unregisterWaits.store(waits);
}

void Simulation::SetLongestWait(std::chrono::milliseconds longest) {
    state_->longestWaitMilliseconds.store(static_cast<long>(longest.count()));
}

void Simulation::KeepUnregisteredVolumeCallbacks() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->keepUnregisteredCallbacks = true;
}

void Simulation::ReleaseKeptVolumeCallbacks() {
    std::vector<IAudioEndpointVolumeCallback*> kept;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->keepUnregisteredCallbacks = false;
        // The callbacks are taken out under the lock and released after it, because a Release may
        // run the library's own code, which could call back into the simulation and need the same
        // mutex.
        kept.swap(state_->keptVolumeCallbacks);
    }
    // Returning here keeps Reset from starting the notification thread just to release nothing.
    if (kept.empty()) {
        return;
    }
    // Posted directly and not through InvokeIfRegistered, so these releases run on the
    // notification thread without counting as a notification: InsideNotification stays false
    // during them.
    RunOnNotificationThread([kept] {
        for (IAudioEndpointVolumeCallback* callback : kept) {
            callback->Release();
        }
    });
    WaitForNotifications();
}

void Simulation::WaitForNotifications() {
    state_->notifier.WaitUntilIdle();
}

void Simulation::WaitForThreadPool() {
    state_->pool.WaitUntilIdle();
}

void Simulation::RunOnNotificationThread(std::function<void()> work) {
    state_->notifier.Post(std::move(work));
}

// --- Faults ------------------------------------------------------------------------------------

void Simulation::Fail(const std::string& call, HRESULT result, int skip, int times) {
    // Looking the name up first means that a misspelt call throws before anything changes. Each
    // call has one slot, so arming a second fault replaces the first along with what was left of
    // its counts.
    const std::size_t index = detail::IndexOf(detail::CallNamed(call));
    std::lock_guard<std::mutex> lock(state_->callsMutex);
    state_->calls[index].fault = detail::Fault{result, skip, times};
}

void Simulation::FailAllocations(int skip, int times) {
    std::lock_guard<std::mutex> lock(state_->heapMutex);
    // Separate from the faults on the named "new ..." calls: it has its own slot and its own
    // mutex, and ClearFaults resets both kinds.
    state_->allocationFault = detail::Fault{E_OUTOFMEMORY, skip, times};
}

void Simulation::ClearFaults() {
    {
        // This scope ends before heapMutex is taken, as the lock order forbids holding the two
        // together. Counts, delays and held calls stay as they are.
        std::lock_guard<std::mutex> lock(state_->callsMutex);
        for (State::CallRecord& record : state_->calls) {
            record.fault.reset();
        }
    }
    std::lock_guard<std::mutex> lock(state_->heapMutex);
    state_->allocationFault.reset();
}

void Simulation::SetCallDelay(const std::string& call, std::chrono::microseconds delay) {
    const std::size_t index = detail::IndexOf(detail::CallNamed(call));
    // Takes effect on calls that reach the delay check from now on, in quiet mode too. Zero turns
    // it off, since EnterCounted sleeps only for positive values.
    state_->delayMicroseconds[index].store(delay.count());
}

int Simulation::TimedOutWaits() const {
    return state_->timedOutWaits.load();
}

void Simulation::HoldCalls(const std::string& call) {
    const std::size_t index = detail::IndexOf(detail::CallNamed(call));
    std::lock_guard<std::mutex> lock(state_->holdMutex);
    // Stops only calls that have not yet passed the hold check; one that is already beyond it runs
    // on. WaitUntilHeld tells a test when a call has actually arrived.
    state_->held[index] = true;
    state_->anyHeld.store(true);
}

bool Simulation::WaitUntilHeld(const std::string& call, std::chrono::milliseconds timeout) {
    const std::size_t index = detail::IndexOf(detail::CallNamed(call));
    std::unique_lock<std::mutex> lock(state_->holdMutex);
    // True as soon as one thread waits at the call, however many are expected; false if the
    // timeout passes first.
    return state_->holdChanged.wait_for(lock, timeout,
                                        [&] { return state_->waitingAtHold[index] > 0; });
}

void Simulation::ReleaseHeldCalls() {
    {
        std::lock_guard<std::mutex> lock(state_->holdMutex);
        // Lets go of every held call, whatever its name. The notification that follows wakes all
        // waiters, and each checks its own entry again.
        state_->held = {};
        state_->anyHeld.store(false);
    }
    state_->holdChanged.notify_all();
}

void Simulation::ReuseThreadIdentifiers(bool reused) {
    // Affects only what GetCurrentThreadId answers. The simulation's own bookkeeping uses
    // std::thread::id, so it still tells the threads apart.
    state_->threadIdentifiersReused.store(reused);
}

bool Simulation::WaitForNotificationsFor(std::chrono::milliseconds timeout) {
    return state_->notifier.WaitUntilIdleFor(timeout);
}

void Simulation::SetQuiet(bool quiet) {
    state_->quiet.store(quiet);
}

const std::vector<std::string>& Simulation::CallNames() {
    static const std::vector<std::string> names(detail::kCallNames.begin(),
                                                detail::kCallNames.end());
    return names;
}

// --- What the library did ----------------------------------------------------------------------

int Simulation::CallCount(const std::string& call) const {
    const std::size_t index = detail::IndexOf(detail::CallNamed(call));
    // Calls made in quiet mode are missing from the count. ClearCallLog does not lower it; Reset
    // does.
    std::lock_guard<std::mutex> lock(state_->callsMutex);
    return state_->calls[index].count;
}

std::vector<std::string> Simulation::CallLog() const {
    std::lock_guard<std::mutex> lock(state_->callsMutex);
    std::vector<std::string> log;
    log.reserve(state_->callLog.size());
    for (const detail::Call call : state_->callLog) {
        log.emplace_back(detail::kCallNames[detail::IndexOf(call)]);
    }
    return log;
}

void Simulation::ClearCallLog() {
    std::lock_guard<std::mutex> lock(state_->callsMutex);
    // Empties the log alone, so a test can look at the calls of one stretch while the counts and
    // armed faults carry on.
    state_->callLog.clear();
}

long Simulation::OutstandingReferences() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    long references = 0;
    // Objects stay in the list after their last Release and then add 0, so a result of 0 is what a
    // test expects once everything has been given back.
    for (const auto& object : state_->objects) {
        references += object->References();
    }
    return references;
}

bool Simulation::ComBalanced() const {
    std::lock_guard<std::mutex> lock(state_->comMutex);
    // Each thread has to be back at zero by itself; a thread left with one initialisation is not
    // made up for by any other. With no threads recorded the answer is true.
    return std::all_of(state_->comThreads.begin(), state_->comThreads.end(),
                       [](const auto& thread) { return thread.second.initialisations == 0; });
}

int Simulation::ComInitialisationsOn(std::thread::id thread) const {
    std::lock_guard<std::mutex> lock(state_->comMutex);
    const auto found = state_->comThreads.find(thread);
    return found != state_->comThreads.end() ? found->second.initialisations : 0;
}

Apartment Simulation::ApartmentOn(std::thread::id thread) const {
    std::lock_guard<std::mutex> lock(state_->comMutex);
    const auto found = state_->comThreads.find(thread);
    return found != state_->comThreads.end() ? found->second.apartment : Apartment::None;
}

int Simulation::OpenEvents() const {
    std::lock_guard<std::mutex> lock(state_->eventsMutex);
    // Closed events stay in the map until Reset, so the size of the map would count them too.
    return static_cast<int>(std::count_if(state_->events.begin(), state_->events.end(),
                                          [](const auto& event) { return !event.second->closed; }));
}

long Simulation::LiveAllocations() const {
    return state_->liveAllocations.load();
}

long Simulation::LiveAllocatedBytes() const {
    return state_->liveAllocatedBytes.load();
}

long Simulation::Allocations() const {
    return state_->allocations.load();
}

long Simulation::PostCount() const {
    return state_->postCount.load();
}

CallbackTimes Simulation::CallbackTimesOf(CallbackKind kind) const {
    // The three values are loaded one after another. While callbacks are still running they may
    // not belong together, so let the deliveries finish first for exact figures.
    const State::CallbackClock& clock = state_->callbackClocks[static_cast<std::size_t>(kind)];
    CallbackTimes times;
    times.calls = clock.calls.load();
    times.total = std::chrono::nanoseconds(clock.totalNanoseconds.load());
    times.longest = std::chrono::nanoseconds(clock.longestNanoseconds.load());
    return times;
}

void Simulation::ClearCallbackTimes() {
    for (State::CallbackClock& clock : state_->callbackClocks) {
        clock.calls.store(0);
        clock.totalNanoseconds.store(0);
        clock.longestNanoseconds.store(0);
    }
}

IAudioEndpointVolume* Simulation::LatestVolumeControl() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A borrowed pointer with no reference added. Reset sets it to null and destroys the object
    // behind it.
    return state_->latestVolumeControl;
}

long Simulation::ModuleReferences() const {
    return state_->moduleReferences.load();
}

int Simulation::RegisteredNotificationClients() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return static_cast<int>(state_->clients.size());
}

int Simulation::RegisteredVolumeCallbacks() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return static_cast<int>(state_->volumeCallbacks.size());
}

std::vector<std::string> Simulation::Violations() const {
    std::lock_guard<std::mutex> lock(state_->violationsMutex);
    return state_->violations;
}

// --- Windows and their queues ------------------------------------------------------------------

HWND Simulation::CreateWindow() {
    std::lock_guard<std::mutex> lock(state_->windowsMutex);
    ++state_->windowsMade;
    // A made-up handle, never dereferenced: aligned and far from null like a real one.
    const HWND window = reinterpret_cast<HWND>(0x10000 + state_->windowsMade * 0x10);
    state_->windows[window] = detail::Window{};
    return window;
}

void Simulation::DestroyWindow(HWND window) {
    std::lock_guard<std::mutex> lock(state_->windowsMutex);
    const auto found = state_->windows.find(window);
    if (found != state_->windows.end()) {
        // The entry stays in the map, so messages that arrived before can still be read or taken.
        // An unknown handle is ignored.
        found->second.alive = false;
    }
}

std::vector<PostedMessage> Simulation::Messages(HWND window) const {
    std::lock_guard<std::mutex> lock(state_->windowsMutex);
    const std::vector<PostedMessage>* queue = detail::QueueOf(*state_, window);
    // An unknown window gives an empty list, which looks the same as a known window with nothing
    // queued.
    return queue != nullptr ? *queue : std::vector<PostedMessage>{};
}

std::vector<PostedMessage> Simulation::TakeMessages(HWND window) {
    std::lock_guard<std::mutex> lock(state_->windowsMutex);
    std::vector<PostedMessage>* queue = detail::QueueOf(*state_, window);
    // Hands the messages over and leaves the queue empty, so the next call returns only newer
    // ones. AllMessages keeps its own record and still lists them.
    return queue != nullptr ? std::exchange(*queue, {}) : std::vector<PostedMessage>{};
}

std::vector<PostedMessage> Simulation::AllMessages() const {
    std::lock_guard<std::mutex> lock(state_->windowsMutex);
    return state_->allMessages;
}

bool Simulation::WaitForMessages(HWND window, std::size_t count,
                                 std::chrono::milliseconds timeout) const {
    State& state = *state_;
    std::unique_lock<std::mutex> lock(state.windowsMutex);
    return state.messagePosted.wait_for(lock, timeout, [&] {
        // Looked up again at each wake-up, because the wait gives up the mutex and the windows may
        // have changed meanwhile. What counts is the number of messages in the queue now, so those
        // removed by TakeMessages no longer help to reach `count`. An unknown window waits out the
        // timeout and gives false.
        const std::vector<PostedMessage>* queue = detail::QueueOf(state, window);
        return queue != nullptr && queue->size() >= count;
    });
}

}  // namespace sim
