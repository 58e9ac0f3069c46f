// The simulated audio sessions: each device's session manager, its enumerators and the session
// controls, which are also the sessions' volumes; the fixture that adds and changes sessions, and
// the delivery of what happens to them to the library's session callbacks.
#include <algorithm>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/SimState.h"

namespace sim::detail {

namespace {

// Session records live in the shared simulation state, and the COM objects here keep only ids,
// which they look up under the state's mutex when a call needs the record. A change is written
// under that mutex, the mutex is let go, and a notification is then handed to Deliver; changes
// made through the fixture take the same path. Delivery copies the matching registrations, checks
// each again before calling it, and raises this per-thread depth while the callback runs.
// Registering and unregistering edit the same lists, with the library's AddRef and Release called
// outside the mutex. A new session is told of only if its device's sessions were enumerated
// before.
thread_local int sessionCallbackDepth = 0;

// Marks the calling thread as inside a session callback for the scope's length.
class SessionCallbackScope {
  public:
    // A count rather than a flag, so that if one callback is run inside another on the same
    // thread, the end of the inner scope does not unmark the outer one: the depth goes 1, 2, 1, 0.
    SessionCallbackScope() { ++sessionCallbackDepth; }
    ~SessionCallbackScope() { --sessionCallbackDepth; }
    // A copy would lower the depth a second time without having raised it, so copying is ruled
    // out.
    SessionCallbackScope(const SessionCallbackScope&) = delete;
    SessionCallbackScope& operator=(const SessionCallbackScope&) = delete;
};

// Registering or unregistering a session notification inside a session callback deadlocks on the
// platform; here it is recorded, and the call goes on.
void CheckNotInsideSessionCallback(Call call) {
    // The depth is the calling thread's own, so a registration made on another thread while a
    // callback runs here is not recorded.
    if (sessionCallbackDepth > 0) {
        RecordViolation(std::string(kCallNames[IndexOf(call)]) + " inside a session callback");
    }
}

std::string NumberOf(SessionId session) {
    return std::to_string(static_cast<std::uint32_t>(session));
}

// The caller must hold the state's mutex, and for as long as it uses the result, because the
// reference points into the session map. An unknown id throws, and a lock_guard in the caller then
// lets the mutex go as the stack unwinds.
Session& SessionNamed(State& state, SessionId session) {
    const auto found = state.sessions.find(session);
    if (found == state.sessions.end()) {
        throw std::invalid_argument("the simulation has no session " + NumberOf(session));
    }
    return found->second;
}

// Called before anything is locked or changed, so a bad state throws and leaves the simulation as
// it was.
void CheckSessionState(AudioSessionState state) {
    if (state != AudioSessionStateInactive && state != AudioSessionStateActive &&
        state != AudioSessionStateExpired) {
        throw std::invalid_argument("no such session state");
    }
}

// A null context and an explicit GUID_NULL are stored as the same GUID, and listeners are told the
// same value for both; only lastContextWasNull keeps the two apart.
void RecordContext(SessionVolumeState& volume, LPCGUID context) {
    volume.lastContextWasNull = context == nullptr;
    volume.lastContext = context != nullptr ? *context : GUID_NULL;
}

// --- Delivery ----------------------------------------------------------------------------------

std::vector<SessionEventsRegistration> SessionEventsOf(SessionId session) {
    State& state = TheState();
    // The entries are copied out so that the callbacks can run with the mutex free. A callback
    // that asks its control for the volume, say, takes this same mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<SessionEventsRegistration> registrations;
    std::copy_if(
        state.sessionEvents.begin(), state.sessionEvents.end(), std::back_inserter(registrations),
        [session](const SessionEventsRegistration& entry) { return entry.session == session; });
    return registrations;
}

// Tells every IAudioSessionEvents registered on a control of the session, each in turn.
void NotifySessionEvents(SessionId session, std::function<void(IAudioSessionEvents&)> event) {
    // The lambda holds the id and the event by value, so it needs nothing from the caller's stack
    // whenever it is run. The registrations are read inside it, at delivery, so the list is the
    // one of that moment and not of the moment of the change.
    Deliver([session, event = std::move(event)] {
        for (const SessionEventsRegistration& registration : SessionEventsOf(session)) {
            IAudioSessionEvents* const events = registration.events;
            InvokeIfRegistered(
                CallbackKind::SessionNotification, events,
                [&](const State& state) {
                    // The loop walks a copy, and an entry may have been unregistered since the
                    // copy was made, by another thread or by a callback earlier in the loop.
                    // Looking it up again in the live list keeps such an entry from being called.
                    return std::find(state.sessionEvents.begin(), state.sessionEvents.end(),
                                     registration) != state.sessionEvents.end();
                },
                [&] {
                    // Locals are destroyed in reverse order, so the thread stops counting as
                    // inside a callback before `held` is destroyed. Keep these two in this order
                    // and both ahead of the call.
                    const CallReference held(events);
                    const SessionCallbackScope inside;
                    event(*events);
                });
        }
    });
}

// The context is captured by value because callers pass a reference to a local or to their own
// argument. Each listener is then given a pointer to a copy made for its call, good only until
// that call returns.
void NotifyVolume(SessionId session, float volume, BOOL mute, const GUID& context) {
    NotifySessionEvents(session, [volume, mute, context](IAudioSessionEvents& events) {
        const GUID delivered = context;
        events.OnSimpleVolumeChanged(volume, mute, &delivered);
    });
}

// --- Objects -----------------------------------------------------------------------------------

// A session's control, which is also its volume: one object with one count of references.
class SimSessionControl final : public SimObject,
                                public IAudioSessionControl2,
                                public ISimpleAudioVolume {
  public:
    explicit SimSessionControl(SessionId session)
        : SimObject("IAudioSessionControl", Call::SessionControlAddRef,
                    Call::SessionControlRelease),
          session_(session) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // The two interface bases sit at different addresses within the object, so each entry
        // needs the cast to its own type. Handing out one pointer for all three ids would have
        // callers of the volume interface go through the wrong table of methods.
        return Query(
            iid, object,
            {Interface{&IID_IAudioSessionControl, static_cast<IAudioSessionControl*>(this)},
             Interface{&IID_IAudioSessionControl2, static_cast<IAudioSessionControl2*>(this)},
             Interface{&IID_ISimpleAudioVolume, static_cast<ISimpleAudioVolume*>(this)}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    HRESULT STDMETHODCALLTYPE GetState(AudioSessionState* sessionState) override {
        // The call is entered before the argument is looked at, so a call with a null pointer has
        // been entered too. The null check then comes ahead of the injected failure: a null
        // pointer answers E_POINTER even when a failure was injected. The other getters on this
        // class keep the same order.
        const CallOutcome outcome = EnterMethod(Call::SessionGetState);
        if (sessionState == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // Uses WithSession and not WithLiveSession, so the state can still be read after the
        // session was disconnected.
        return outcome.Answer(WithSession([&](Session& session) {
            *sessionState = session.state;
            return S_OK;
        }));
    }

    HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR* name) override {
        return GetText(Call::GetDisplayName, name, &Session::displayName);
    }

    HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR name, LPCGUID context) override {
        return SetText(Call::SetDisplayName, name, context, &Session::displayName,
                       &IAudioSessionEvents::OnDisplayNameChanged);
    }

    HRESULT STDMETHODCALLTYPE GetIconPath(LPWSTR* path) override {
        return GetText(Call::GetIconPath, path, &Session::iconPath);
    }

    HRESULT STDMETHODCALLTYPE SetIconPath(LPCWSTR path, LPCGUID context) override {
        return SetText(Call::SetIconPath, path, context, &Session::iconPath,
                       &IAudioSessionEvents::OnIconPathChanged);
    }

    HRESULT STDMETHODCALLTYPE GetGroupingParam(GUID* groupingParam) override {
        const CallOutcome outcome = EnterMethod(Call::GetGroupingParam);
        if (groupingParam == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        return outcome.Answer(WithSession([&](Session& session) {
            *groupingParam = session.groupingParam;
            return S_OK;
        }));
    }

    HRESULT STDMETHODCALLTYPE SetGroupingParam(LPCGUID groupingParam, LPCGUID context) override {
        // Here the injected failure comes ahead of the null check, the reverse of the getters, so
        // a null argument with an injected failure answers the injected result. The registering
        // and text-setting calls do the same.
        const CallOutcome outcome = EnterMethod(Call::SetGroupingParam);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (groupingParam == nullptr) {
            return E_POINTER;
        }
        // The caller's GUID need only last for this call, while the notification may be run after
        // it, so both the stored value and the one the listeners are told come from this copy.
        const GUID grouping = *groupingParam;
        const HRESULT result = WithSession([&](Session& session) {
            session.groupingParam = grouping;
            return S_OK;
        });
        // Listeners are told only once the value is stored and the mutex is free again. If the
        // session is not found nothing was changed, so no one is told and the error is the answer.
        // A value equal to the old one is still told.
        if (SUCCEEDED(result)) {
            const GUID delivered = context != nullptr ? *context : GUID_NULL;
            NotifySessionEvents(session_, [grouping, delivered](IAudioSessionEvents& events) {
                events.OnGroupingParamChanged(&grouping, &delivered);
            });
        }
        return outcome.Answer(result);
    }

    HRESULT STDMETHODCALLTYPE
    RegisterAudioSessionNotification(IAudioSessionEvents* events) override {
        const CallOutcome outcome = EnterMethod(Call::RegisterAudioSessionNotification);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (events == nullptr) {
            return E_POINTER;
        }
        // Reached only with a non-null object and no injected failure, so a call that would have
        // been turned away anyway records no violation.
        CheckNotInsideSessionCallback(Call::RegisterAudioSessionNotification);
        events->AddRef();  // held until unregistered, whether or not this control is still held
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Nothing looks for an existing entry, so registering one object twice makes two entries
        // with a reference each: it is told of each event twice and must be unregistered twice.
        state.sessionEvents.push_back(SessionEventsRegistration{this, session_, events});
        return outcome.Answer(S_OK);
    }

    // An object not registered on this control answers E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE
    UnregisterAudioSessionNotification(IAudioSessionEvents* events) override {
        const CallOutcome outcome = EnterMethod(Call::UnregisterAudioSessionNotification);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (events == nullptr) {
            return E_POINTER;
        }
        CheckNotInsideSessionCallback(Call::UnregisterAudioSessionNotification);
        State& state = TheState();
        {
            // A unique_lock, because the lock is passed on to WaitForCallbackToSettle below, which
            // a lock_guard would not allow.
            std::unique_lock<std::mutex> lock(state.mutex);
            const auto found = std::find(state.sessionEvents.begin(), state.sessionEvents.end(),
                                         SessionEventsRegistration{this, session_, events});
            // Nothing was held for an object that is not on the list, so this way out must not
            // reach the Release below. The control is part of the match: an object registered on
            // one control of a session is not found through another control of the same session.
            if (found == state.sessionEvents.end()) {
                return E_INVALIDARG;
            }
            // Erasing comes before the wait, so that a delivery already under way no longer finds
            // the entry when it checks again. With the order turned round, a callback could begin
            // after the wait had ended. If the object was registered twice, one entry goes and the
            // other stays.
            state.sessionEvents.erase(found);
            WaitForCallbackToSettle(lock, events);
        }
        // Gives back the reference taken on registering, outside the block that holds the mutex.
        // It may be the last one, and the object's destructor is then library code that may call
        // into the simulation and need the mutex.
        events->Release();
        return outcome.Answer(S_OK);
    }

    HRESULT STDMETHODCALLTYPE GetSessionIdentifier(LPWSTR* identifier) override {
        // The identifiers are built once, when the session is added, and no setter here changes
        // them.
        return GetText(Call::GetSessionIdentifier, identifier, &Session::identifier);
    }

    HRESULT STDMETHODCALLTYPE GetSessionInstanceIdentifier(LPWSTR* identifier) override {
        return GetText(Call::GetSessionInstanceIdentifier, identifier,
                       &Session::instanceIdentifier);
    }

    HRESULT STDMETHODCALLTYPE GetProcessId(DWORD* processId) override {
        const CallOutcome outcome = EnterMethod(Call::GetProcessId);
        if (processId == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        return outcome.Answer(WithSession([&](Session& session) {
            *processId = session.processId;
            return S_OK;
        }));
    }

    HRESULT STDMETHODCALLTYPE IsSystemSoundsSession() override {
        const CallOutcome outcome = EnterMethod(Call::IsSystemSoundsSession);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // Both answers are success codes, so SUCCEEDED is true for either; a caller has to compare
        // with S_OK to tell the system sounds from an ordinary session.
        return outcome.Answer(
            WithSession([](Session& session) { return session.systemSounds ? S_OK : S_FALSE; }));
    }

    HRESULT STDMETHODCALLTYPE SetDuckingPreference(BOOL) override {
        const CallOutcome outcome = EnterMethod(Call::SetDuckingPreference);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        return outcome.Answer(S_OK);  // nothing is ever ducked
    }

    // Stored and told even when it does not change the volume, with the caller's context.
    HRESULT STDMETHODCALLTYPE SetMasterVolume(float level, LPCGUID context) override {
        const CallOutcome outcome = EnterMethod(Call::SessionSetMasterVolume);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // Written as a negated range test because a comparison with NaN is false: NaN fails `level
        // >= 0.0f` and is turned away, whereas `level < 0.0f || level > 1.0f` would let it
        // through. Both ends, 0 and 1, are accepted.
        if (!(level >= 0.0f && level <= 1.0f)) {  // NaN included
            return E_INVALIDARG;
        }
        return outcome.Answer(
            ChangeVolume(context, [level](SessionVolumeState& volume) { volume.volume = level; }));
    }

    HRESULT STDMETHODCALLTYPE GetMasterVolume(float* level) override {
        const CallOutcome outcome = EnterMethod(Call::SessionGetMasterVolume);
        if (level == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // Unlike the state and the texts, the volume needs a live session: after DisconnectSession
        // this answers AUDCLNT_E_DEVICE_INVALIDATED and leaves *level as it was.
        return outcome.Answer(WithLiveSession([&](Session& session) {
            *level = session.volume.volume;
            return S_OK;
        }));
    }

    // The value is stored as given (a 2 stays 2), and told even when it changes nothing.
    HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID context) override {
        const CallOutcome outcome = EnterMethod(Call::SessionSetMute);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        return outcome.Answer(
            ChangeVolume(context, [mute](SessionVolumeState& volume) { volume.mute = mute; }));
    }

    HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) override {
        const CallOutcome outcome = EnterMethod(Call::SessionGetMute);
        if (mute == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        return outcome.Answer(WithLiveSession([&](Session& session) {
            *mute = session.volume.mute;
            return S_OK;
        }));
    }

  private:
    // Runs `work` on the session under the simulation's mutex.
    template <class Work>
    HRESULT WithSession(Work work) {
        // The mutex is held while `work` runs, so `work` must neither lock it again nor call into
        // the library. Callers therefore copy out what they need and allocate or notify after this
        // returns.
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // The session is looked up by id on each call, so a control keeps no pointer into the map.
        // If the id is not there, `work` is not run and the caller's output is not written.
        const auto found = state.sessions.find(session_);
        if (found == state.sessions.end()) {
            return AUDCLNT_E_DEVICE_INVALIDATED;
        }
        return work(found->second);
    }

    // The same for the volume, which a session that was disconnected, or whose device the
    // platform has forgotten, no longer has.
    template <class Work>
    HRESULT WithLiveSession(Work work) {
        // The device map is read inside the lambda because WithSession already holds the mutex
        // there; taking it again would deadlock. An expired session still passes, as only the
        // disconnected mark and a missing device are looked at.
        return WithSession([&](Session& session) {
            const State& state = TheState();
            if (session.disconnected || state.devices.count(session.deviceId) == 0) {
                return AUDCLNT_E_DEVICE_INVALIDATED;
            }
            return work(session);
        });
    }

    // Changes the volume with `change`, records the context and tells of the volume now.
    template <class Change>
    HRESULT ChangeVolume(LPCGUID context, Change change) {
        // Copied while the mutex is held, so the volume, mute and context told belong together
        // even if another thread changes the session before delivery. For a session at volume 0.5,
        // SetMute(2, nullptr) tells 0.5, 2 and GUID_NULL: the mute comes from the change, the
        // volume from what was stored.
        SessionVolumeState changed;
        const HRESULT result = WithLiveSession([&](Session& session) {
            change(session.volume);
            RecordContext(session.volume, context);
            changed = session.volume;
            return S_OK;
        });
        if (SUCCEEDED(result)) {
            NotifyVolume(session_, changed.volume, changed.mute, changed.lastContext);
        }
        return result;
    }

    // A text of the session for the caller to free with CoTaskMemFree.
    HRESULT GetText(Call call, LPWSTR* text, std::wstring Session::*member) {
        // Serves the four text getters, which differ only in the call they enter and the member
        // they name. The output is set to null before the first failure that can follow, so on an
        // injected failure or a missing session the caller has no stale pointer to free.
        const CallOutcome outcome = EnterMethod(call);
        if (text == nullptr) {
            return E_POINTER;
        }
        *text = nullptr;
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // The text is copied under the mutex and the caller's memory is allocated from the copy
        // afterwards, so a text set by another thread in between cannot change it halfway.
        std::wstring copy;
        const HRESULT result = WithSession([&](Session& session) {
            copy = session.*member;
            return S_OK;
        });
        if (SUCCEEDED(result)) {
            *text = NewTaskText(copy);  // with no simulation mutex held
        }
        return outcome.Answer(result);
    }

    using TextChanged = HRESULT (STDMETHODCALLTYPE IAudioSessionEvents::*)(LPCWSTR, LPCGUID);

    // Shared by the display name and the icon path: `member` says which text is stored and `told`
    // which callback hears of it, so the two must be passed as a matching pair. As with the
    // volume, a text equal to the old one is still told.
    HRESULT SetText(Call call, LPCWSTR text, LPCGUID context, std::wstring Session::*member,
                    TextChanged told) {
        const CallOutcome outcome = EnterMethod(call);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (text == nullptr) {
            return E_POINTER;
        }
        // The notification may run after the caller has freed its buffer, so the text is copied
        // here and captured by value. The pointer a listener gets points into the captured copy
        // and is good for the length of the callback.
        const std::wstring changed = text;
        const HRESULT result = WithSession([&](Session& session) {
            session.*member = changed;
            return S_OK;
        });
        if (SUCCEEDED(result)) {
            const GUID delivered = context != nullptr ? *context : GUID_NULL;
            NotifySessionEvents(session_, [changed, delivered, told](IAudioSessionEvents& events) {
                (events.*told)(changed.c_str(), &delivered);
            });
        }
        return outcome.Answer(result);
    }

    // Controls made separately for one session share its record through this id: a volume set
    // through one is read through another. Registrations carry it as well, so an event reaches
    // listeners registered on different controls of the session.
    const SessionId session_;
};

SimSessionControl* NewSessionControl(SessionId session) {
    return Adopt(std::make_unique<SimSessionControl>(session));
}

// The sessions of a device at the moment the enumerator was made. Each GetSession hands out a new
// control.
class SimSessionEnumerator final : public SimObject, public IAudioSessionEnumerator {
  public:
    // The list holds ids and is not revised afterwards. A session that expires or is disconnected
    // later can still be fetched from here, and its control then answers from the record as it is
    // now.
    explicit SimSessionEnumerator(std::vector<SessionId> sessions)
        : SimObject("IAudioSessionEnumerator", Call::SessionEnumeratorAddRef,
                    Call::SessionEnumeratorRelease),
          sessions_(std::move(sessions)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(iid, object, IID_IAudioSessionEnumerator,
                     static_cast<IAudioSessionEnumerator*>(this));
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    HRESULT STDMETHODCALLTYPE GetCount(int* sessionCount) override {
        const CallOutcome outcome = EnterMethod(Call::SessionEnumeratorGetCount);
        if (sessionCount == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        *sessionCount = static_cast<int>(sessions_.size());
        return outcome.Answer(S_OK);
    }

    HRESULT STDMETHODCALLTYPE GetSession(int index, IAudioSessionControl** session) override {
        const CallOutcome outcome = EnterMethod(Call::GetSession);
        if (session == nullptr) {
            return E_POINTER;
        }
        *session = nullptr;
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // With three sessions listed, 0 to 2 are good, while 3 and -1 answer E_INVALIDARG with
        // *session already null. The sign is tested first because the cast would turn a negative
        // index into a very large one.
        if (index < 0 || static_cast<std::size_t>(index) >= sessions_.size()) {
            return E_INVALIDARG;
        }
        *session = static_cast<IAudioSessionControl2*>(
            NewSessionControl(sessions_[static_cast<std::size_t>(index)]));
        return outcome.Answer(S_OK);
    }

  private:
    const std::vector<SessionId> sessions_;
};

// A device's session manager. Its registrations outlive it: they last until unregistered.
class SimSessionManager final : public SimObject, public IAudioSessionManager2 {
  public:
    explicit SimSessionManager(std::wstring deviceId)
        : SimObject("IAudioSessionManager2", Call::SessionManagerAddRef,
                    Call::SessionManagerRelease),
          deviceId_(std::move(deviceId)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(
            iid, object,
            {Interface{&IID_IAudioSessionManager2, static_cast<IAudioSessionManager2*>(this)},
             Interface{&IID_IAudioSessionManager, static_cast<IAudioSessionManager*>(this)}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    // The caller's own session, which the simulation does not have.
    HRESULT STDMETHODCALLTYPE GetAudioSessionControl(LPCGUID, DWORD,
                                                     IAudioSessionControl** control) override {
        // A null output is tolerated here: it is merely not written, and the answer is still the
        // injected failure or E_NOTIMPL. GetSimpleAudioVolume does the same.
        const CallOutcome outcome = EnterMethod(Call::GetAudioSessionControl);
        if (control != nullptr) {
            *control = nullptr;
        }
        return outcome.Fails() ? outcome.InjectedResult() : E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetSimpleAudioVolume(LPCGUID, DWORD,
                                                   ISimpleAudioVolume** volume) override {
        const CallOutcome outcome = EnterMethod(Call::GetSimpleAudioVolume);
        if (volume != nullptr) {
            *volume = nullptr;
        }
        return outcome.Fails() ? outcome.InjectedResult() : E_NOTIMPL;
    }

    // From the first call on any manager of the device, the platform tells of new sessions on it.
    HRESULT STDMETHODCALLTYPE GetSessionEnumerator(IAudioSessionEnumerator** sessions) override {
        const CallOutcome outcome = EnterMethod(Call::GetSessionEnumerator);
        if (sessions == nullptr) {
            return E_POINTER;
        }
        *sessions = nullptr;
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // Filled under the mutex but turned into an enumerator after the block, so the object is
        // made with the mutex free.
        std::vector<SessionId> listed;
        {
            State& state = TheState();
            std::lock_guard<std::mutex> lock(state.mutex);
            if (state.sessionsUnsupported) {
                return E_NOTIMPL;
            }
            const auto device = state.devices.find(deviceId_);
            // The manager may have been made while the device was active and outlast that, so the
            // device is checked on each enumeration. One that is present but in another state than
            // active is refused like one that is gone.
            if (device == state.devices.end() || device->second.state != DEVICE_STATE_ACTIVE) {
                return AUDCLNT_E_DEVICE_INVALIDATED;
            }
            // Set under the same lock that gathers the list, and AddSessionOf reads it under the
            // lock that adds the session. A session added before this block is therefore in the
            // map for the loop below, and one added after it finds the mark and is told of; none
            // can fall in between.
            device->second.sessionsEnumerated = true;
            for (const auto& [id, session] : state.sessions) {
                // Inactive sessions are listed along with active ones. Disconnected and expired
                // sessions stay in the map, where their controls still find them, and are only
                // left out of new lists.
                if (session.deviceId == deviceId_ && !session.disconnected &&
                    session.state != AudioSessionStateExpired) {
                    listed.push_back(id);
                }
            }
        }
        *sessions = Adopt(std::make_unique<SimSessionEnumerator>(std::move(listed)));
        return outcome.Answer(S_OK);
    }

    // Succeeds from any thread, but one registered from outside the multithreaded apartment is
    // never told anything.
    HRESULT STDMETHODCALLTYPE
    RegisterSessionNotification(IAudioSessionNotification* notification) override {
        const CallOutcome outcome = EnterMethod(Call::RegisterSessionNotification);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // Asked ahead of the null check, so with sessions unsupported even a null object answers
        // E_NOTIMPL. The question takes and frees the mutex by itself, which is why it must stay
        // above the lock taken further down.
        if (SessionsUnsupported()) {
            return E_NOTIMPL;
        }
        if (notification == nullptr) {
            return E_POINTER;
        }
        CheckNotInsideSessionCallback(Call::RegisterSessionNotification);
        // Read on the registering thread and stored with the entry, since the delivery can no
        // longer tell where the registration came from. An entry made elsewhere is kept, counted
        // and holds its reference like the others, and must be unregistered too;
        // HearingRegistrations just passes over it.
        const bool fromMultithreadedApartment = CurrentApartment() == Apartment::MultiThreaded;
        notification->AddRef();  // held until unregistered, whether or not this manager is held
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.sessionNotifications.push_back(SessionNotificationRegistration{
            this, deviceId_, notification, fromMultithreadedApartment});
        return outcome.Answer(S_OK);
    }

    // An object not registered with this manager answers E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE
    UnregisterSessionNotification(IAudioSessionNotification* notification) override {
        const CallOutcome outcome = EnterMethod(Call::UnregisterSessionNotification);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (notification == nullptr) {
            return E_POINTER;
        }
        CheckNotInsideSessionCallback(Call::UnregisterSessionNotification);
        State& state = TheState();
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            auto& registrations = state.sessionNotifications;
            const auto found =
                std::find_if(registrations.begin(), registrations.end(),
                             [&](const SessionNotificationRegistration& entry) {
                                 // Only the manager and the object are compared, so unregistering
                                 // works from any apartment, whichever the registration was made
                                 // in.
                                 return entry.manager == this && entry.notification == notification;
                             });
            if (found == registrations.end()) {
                return E_INVALIDARG;
            }
            // The same order as for session events: take the entry off the list, wait for a
            // callback to settle, then release once the mutex is free.
            registrations.erase(found);
            WaitForCallbackToSettle(lock, notification);
        }
        notification->Release();
        return outcome.Answer(S_OK);
    }

    // Held until unregistered, and never called: nothing is ducked.
    HRESULT STDMETHODCALLTYPE
    RegisterDuckNotification(LPCWSTR, IAudioVolumeDuckNotification* notification) override {
        const CallOutcome outcome = EnterMethod(Call::RegisterDuckNotification);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (notification == nullptr) {
            return E_POINTER;
        }
        notification->AddRef();
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.duckNotifications.push_back(DuckRegistration{this, notification});
        return outcome.Answer(S_OK);
    }

    HRESULT STDMETHODCALLTYPE
    UnregisterDuckNotification(IAudioVolumeDuckNotification* notification) override {
        const CallOutcome outcome = EnterMethod(Call::UnregisterDuckNotification);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (notification == nullptr) {
            return E_POINTER;
        }
        {
            // Plain lock_guard and no wait for a callback, because the simulation makes no calls
            // on duck notifications that could still be running.
            State& state = TheState();
            std::lock_guard<std::mutex> lock(state.mutex);
            auto& registrations = state.duckNotifications;
            const auto found = std::find_if(
                registrations.begin(), registrations.end(), [&](const DuckRegistration& entry) {
                    return entry.manager == this && entry.notification == notification;
                });
            if (found == registrations.end()) {
                return E_INVALIDARG;
            }
            registrations.erase(found);
        }
        notification->Release();
        return outcome.Answer(S_OK);
    }

  private:
    // Locks by itself, so it must not be called with the mutex held; GetSessionEnumerator, which
    // already holds it, reads the field directly.
    static bool SessionsUnsupported() {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.sessionsUnsupported;
    }

    // An id and not a pointer to the device, so the manager can outlive the device's record and
    // then answers AUDCLNT_E_DEVICE_INVALIDATED when asked to enumerate.
    const std::wstring deviceId_;
};

// --- New sessions ------------------------------------------------------------------------------

bool IsRegistered(const State& state, const SessionNotificationRegistration& registration) {
    // Takes no lock of its own and reads the state it is handed. The manager's pointer is compared
    // and never followed, since a registration may outlast its manager.
    return std::any_of(state.sessionNotifications.begin(), state.sessionNotifications.end(),
                       [&](const SessionNotificationRegistration& entry) {
                           return entry.manager == registration.manager &&
                                  entry.notification == registration.notification;
                       });
}

// The registrations on the device's managers that the platform tells of new sessions: those made
// from a thread in the multithreaded apartment.
std::vector<SessionNotificationRegistration> HearingRegistrations(const std::wstring& deviceId) {
    // Called from within the delivery, so a registration made after the session was added but
    // before the delivery runs is included. The mutex is free again on return, as the callbacks
    // that follow need it.
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<SessionNotificationRegistration> hearing;
    std::copy_if(state.sessionNotifications.begin(), state.sessionNotifications.end(),
                 std::back_inserter(hearing), [&](const SessionNotificationRegistration& entry) {
                     return entry.deviceId == deviceId && entry.fromMultithreadedApartment;
                 });
    return hearing;
}

// Tells of the new session: each registration is handed a new control of its own, on which the
// platform's reference goes back once the call has returned; the library keeps it by AddRef.
void NotifySessionCreated(const std::wstring& deviceId, SessionId session) {
    Deliver([deviceId, session] {
        for (const SessionNotificationRegistration& registration : HearingRegistrations(deviceId)) {
            IAudioSessionNotification* const notification = registration.notification;
            InvokeIfRegistered(
                CallbackKind::SessionNotification, notification,
                [&](const State& state) { return IsRegistered(state, registration); },
                [&] {
                    const CallReference held(notification);
                    const SessionCallbackScope inside;
                    // Made only once the registration has been found still in place, so no control
                    // is created for an entry that has gone. With two registrations on the device,
                    // two separate controls are made for the one session.
                    SimSessionControl* const control = NewSessionControl(session);
                    notification->OnSessionCreated(static_cast<IAudioSessionControl2*>(control));
                    // Must follow the callback: before it, the control could be destroyed while
                    // the library is using it. If the library took a reference of its own, the
                    // control lives on.
                    control->ReleasePlatformReference();
                });
        }
    });
}

// --- The fixture -------------------------------------------------------------------------------

// The program part of a session's identifier: its process's image, when the process is known.
std::wstring ProgramOf(DWORD pid) {
    // The processes are guarded by eventsMutex and not by the mutex of the sessions. AddSessionOf
    // calls this before it takes that other mutex, so the two are not held together here. A pid
    // that is not known, such as 4321, gives "#4321".
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.eventsMutex);
    const auto found = state.liveProcesses.find(pid);
    return found != state.liveProcesses.end() ? found->second->imagePath
                                              : L"#" + std::to_wstring(pid);
}

// The session's own GUID in an identifier, which sets apart the sessions of one program.
std::wstring GuidTextOf(SessionId session) {
    // The id is written as twelve hexadecimal digits in capitals: session 26 gives
    // {00000000-0000-0000-0000-00000000001A}. The width holds for the next number only, while the
    // base and the fill stay set on the stream.
    std::wostringstream text;
    text << L"{00000000-0000-0000-0000-" << std::hex << std::uppercase << std::setw(12)
         << std::setfill(L'0') << static_cast<std::uint32_t>(session) << L"}";
    return text.str();
}

SessionId AddSessionOf(const std::wstring& deviceId, DWORD pid, bool systemSounds,
                       AudioSessionState sessionState, float volume, BOOL mute) {
    CheckSessionState(sessionState);
    // Worked out before the mutex is taken, since ProgramOf locks eventsMutex. The system sounds
    // have a fixed program part and no process is looked up for them.
    const std::wstring program = systemSounds ? std::wstring(L"#SystemSounds") : ProgramOf(pid);
    State& state = TheState();
    SessionId added{};
    bool told = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        const auto device = state.devices.find(deviceId);
        if (device == state.devices.end()) {
            throw std::invalid_argument("the simulation has no device \"" + Narrow(deviceId) +
                                        "\"");
        }
        // Counted only after the device was found, so a failed call uses up no id. The count goes
        // up with each session made and does not depend on how many are in the map, so ids are not
        // handed out twice.
        added = SessionId{++state.sessionsMade};
        Session session;
        session.deviceId = deviceId;
        session.processId = pid;
        session.systemSounds = systemSounds;
        session.state = sessionState;
        session.volume.volume = volume;
        session.volume.mute = mute;
        // For device "dev", program "app.exe", pid 7 and id 3 this is
        // dev|app.exe%b{00000000-0000-0000-0000-000000000003}, and the instance identifier adds
        // |1%b7 to it. For the system sounds the ending is |1%b# instead.
        session.identifier = deviceId + L"|" + program + L"%b" + GuidTextOf(added);
        session.instanceIdentifier =
            session.identifier + L"|1%b" + (systemSounds ? L"#" : std::to_wstring(pid));
        state.sessions.emplace(added, std::move(session));
        // Kept in a local because the notification must wait until the mutex is free. On a device
        // whose sessions were not yet enumerated the session is added silently, and listeners find
        // it only by enumerating.
        told = device->second.sessionsEnumerated;
    }
    if (told) {
        NotifySessionCreated(deviceId, added);
    }
    return added;
}

}  // namespace

// The device id is not looked up here; an unknown one shows only when the manager is asked for its
// sessions.
IAudioSessionManager2* NewSessionManager(const std::wstring& deviceId) {
    return Adopt(std::make_unique<SimSessionManager>(deviceId));
}

}  // namespace sim::detail

namespace sim {

SessionId Simulation::AddSession(const std::wstring& deviceId, DWORD pid, AudioSessionState state,
                                 float volume, BOOL mute) {
    // Pid 0 marks the system sounds, whose session also differs in its flag and identifiers, so it
    // is refused here rather than stored as an ordinary session.
    if (pid == 0) {
        throw std::invalid_argument("pid 0 is the system sounds' session: AddSystemSoundsSession");
    }
    return detail::AddSessionOf(deviceId, pid, false, state, volume, mute);
}

SessionId Simulation::AddSystemSoundsSession(const std::wstring& deviceId,
                                             AudioSessionState state) {
    // Starts at full volume and not muted.
    return detail::AddSessionOf(deviceId, 0, true, state, 1.0f, FALSE);
}

void Simulation::ChangeSessionVolume(SessionId session, float volume, BOOL mute,
                                     const GUID& context) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Neither the disconnected mark nor the device is checked, so the fixture can change a
        // volume that the session's own control no longer reaches. The last context is left alone:
        // SessionVolume goes on reporting the one from the last change made through a control,
        // while listeners are told the context passed here.
        SessionVolumeState& stored = detail::SessionNamed(*state_, session).volume;
        stored.volume = volume;
        stored.mute = mute;
    }
    detail::NotifyVolume(session, volume, mute, context);
}

void Simulation::ChangeSessionState(SessionId session, AudioSessionState state) {
    // Checked ahead of the lock, so a bad state throws before the session is even looked up. A
    // state equal to the old one is stored and told again.
    detail::CheckSessionState(state);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        detail::SessionNamed(*state_, session).state = state;
    }
    detail::NotifySessionEvents(
        session, [state](IAudioSessionEvents& events) { events.OnStateChanged(state); });
}

void Simulation::DisconnectSession(SessionId session, AudioSessionDisconnectReason reason) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Only marks the session. Its record, state and registrations stay, so its listeners can
        // still be told and must still be unregistered, while volume calls fail from now on and
        // new enumerators leave it out.
        detail::SessionNamed(*state_, session).disconnected = true;
    }
    detail::NotifySessionEvents(
        session, [reason](IAudioSessionEvents& events) { events.OnSessionDisconnected(reason); });
}

AudioSessionState Simulation::SessionState(SessionId session) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Returned by value, copied before the lock is let go. Unlike the control's GetState, an
    // unknown id throws here.
    return detail::SessionNamed(*state_, session).state;
}

SessionVolumeState Simulation::SessionVolume(SessionId session) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return detail::SessionNamed(*state_, session).volume;
}

void Simulation::SetSessionsUnsupported(bool unsupported) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Holds for managers already handed out as well: enumerating and registering for new sessions
    // answer E_NOTIMPL from now on, while unregistering and the existing controls go on working.
    state_->sessionsUnsupported = unsupported;
}

int Simulation::RegisteredSessionNotifications() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Counts entries for all devices, including those whose manager is gone and those never told
    // because of their apartment, so a registration left behind shows up here.
    return static_cast<int>(state_->sessionNotifications.size());
}

int Simulation::RegisteredSessionEvents() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Counts registrations and not distinct objects: one object registered on two controls counts
    // as two.
    return static_cast<int>(state_->sessionEvents.size());
}

}  // namespace sim
