/*
 * Plays one program's audio session, which can be reached through several control objects at once.
 * The controls keep no volume, mute or state of their own: they pass each call to the session,
 * which holds the values and the event registrations under one mutex. A change is stored first and
 * then posted to the report thread, where each registered events object is called without the
 * lock. The session owns its controls and is captured by pointer in the posted reports, so it has
 * to outlive both.
 */
#include "FakeSession.h"

#include <algorithm>

#include "HandedOutTexts.h"

namespace e2e {

// --- A control of the session --------------------------------------------------------------------

FakeSessionControl::FakeSessionControl(std::string objectName, FakeSession& owner)
    : SessionObject<IAudioSessionControl2>(std::move(objectName)), session(owner) {}

// Each interface has its own base part within the object, so the cast has to come before the
// pointer is stored as void. The shared AddRef below serves the two interfaces answered here; the
// base class handles the others and returns by itself.
HRESULT FakeSessionControl::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (iid == __uuidof(IAudioSessionControl)) {
        *object = static_cast<IAudioSessionControl*>(this);
    } else if (iid == __uuidof(ISimpleAudioVolume)) {
        *object = static_cast<ISimpleAudioVolume*>(this);
    } else {
        return SessionObject<IAudioSessionControl2>::QueryInterface(iid, object);
    }
    AddRef();
    return S_OK;
}

HRESULT FakeSessionControl::GetState(AudioSessionState* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    *state = session.State();
    return S_OK;
}

namespace {

HRESULT HandOut(const std::wstring& text, LPWSTR* place) {
    if (place == nullptr) {
        return E_POINTER;
    }
    *place = HandOutText(text);
    return *place != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Widens character by character, which is right for plain ASCII names.
std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace

// Programs seldom name their sessions: the platform then answers an empty text, which the caller
// frees all the same.
HRESULT FakeSessionControl::GetDisplayName(LPWSTR* displayName) {
    return HandOut(L"", displayName);
}

HRESULT FakeSessionControl::GetIconPath(LPWSTR* path) {
    return HandOut(L"", path);
}

// GUID_NULL says that the session shares its volume control with no other.
HRESULT FakeSessionControl::GetGroupingParam(GUID* grouping) {
    if (grouping == nullptr) {
        return E_POINTER;
    }
    *grouping = GUID_NULL;
    return S_OK;
}

// The control passes itself along, so the registration belongs to this control and has to be
// undone through the same one.
HRESULT FakeSessionControl::RegisterAudioSessionNotification(IAudioSessionEvents* events) {
    return session.Register(this, events);
}

HRESULT FakeSessionControl::UnregisterAudioSessionNotification(IAudioSessionEvents* events) {
    return session.Unregister(this, events);
}

HRESULT FakeSessionControl::GetSessionIdentifier(LPWSTR* identifier) {
    return HandOut(L"{fake}." + Widen(session.Name()), identifier);
}

// A session named "player" of process 1234 gives "{fake}.player|1234". GetSessionIdentifier leaves
// out the process, so two sessions of the same name share that one.
HRESULT FakeSessionControl::GetSessionInstanceIdentifier(LPWSTR* identifier) {
    return HandOut(L"{fake}." + Widen(session.Name()) + L"|" + std::to_wstring(session.ProcessId()),
                   identifier);
}

HRESULT FakeSessionControl::GetProcessId(DWORD* processId) {
    if (processId == nullptr) {
        return E_POINTER;
    }
    *processId = session.ProcessId();
    return S_OK;
}

// Both answers are success codes, so a caller has to compare with S_OK; SUCCEEDED is true for
// either.
HRESULT FakeSessionControl::IsSystemSoundsSession() {
    return session.IsSystemSounds() ? S_OK : S_FALSE;
}

HRESULT FakeSessionControl::SetMasterVolume(float level, LPCGUID context) {
    return session.SetVolume(level, context);
}

HRESULT FakeSessionControl::GetMasterVolume(float* level) {
    return session.GetVolume(level);
}

// Any non-zero word mutes, for instance 2 or -1, while GetMute later answers exactly TRUE.
HRESULT FakeSessionControl::SetMute(WINBOOL mute, LPCGUID context) {
    return session.SetMute(mute != FALSE, context);
}

HRESULT FakeSessionControl::GetMute(WINBOOL* mute) {
    return session.GetMute(mute);
}

// --- The session ---------------------------------------------------------------------------------

FakeSession::FakeSession(std::string sessionName, DWORD pid, bool isSystemSounds,
                         AudioSessionState initialState, float initialVolume, bool initiallyMuted,
                         ReportThread& reportThread)
    : name(std::move(sessionName)),
      processId(pid),
      systemSounds(isSystemSounds),
      reports(reportThread),
      volume(initialVolume),
      muted(initiallyMuted),
      state(initialState) {}

float FakeSession::Volume() const {
    std::lock_guard<std::mutex> hold(lock);
    return volume;
}

bool FakeSession::Muted() const {
    std::lock_guard<std::mutex> hold(lock);
    return muted;
}

AudioSessionState FakeSession::State() const {
    std::lock_guard<std::mutex> hold(lock);
    return state;
}

bool FakeSession::Disconnected() const {
    std::lock_guard<std::mutex> hold(lock);
    return disconnected;
}

bool FakeSession::Listed() const {
    std::lock_guard<std::mutex> hold(lock);
    return !disconnected && state != AudioSessionStateExpired;
}

// Goes straight to ChangeVolume, without the checks of SetVolume and SetMute. The null context is
// what a client sees for a change that carries no caller's mark.
void FakeSession::ChangeFromOutside(float newVolume, bool newMuted) {
    ChangeVolume(newVolume, newMuted, nullptr);
}

void FakeSession::ChangeState(AudioSessionState newState) {
    {
        std::lock_guard<std::mutex> hold(lock);
        state = newState;
    }
    ReportToEvents([newState](IAudioSessionEvents* events) { events->OnStateChanged(newState); });
}

// From here on the volume and mute calls answer AUDCLNT_E_DEVICE_INVALIDATED and Listed is false.
// The registrations stay, so events objects hear of the disconnection and can still be
// unregistered afterwards.
void FakeSession::Disconnect(AudioSessionDisconnectReason reason) {
    {
        std::lock_guard<std::mutex> hold(lock);
        disconnected = true;
    }
    ReportToEvents(
        [reason](IAudioSessionEvents* events) { events->OnSessionDisconnected(reason); });
}

// Makes a new control on each call, named for instance "control 2 of the player". The list owns
// the object and the AddRef is the caller's reference, so ControlReferences can show later whether
// it was given back.
FakeSessionControl* FakeSession::HandOutControl() {
    std::lock_guard<std::mutex> hold(lock);
    controls.push_back(std::make_unique<FakeSessionControl>(
        "control " + std::to_string(controls.size() + 1) + " of the " + name, *this));
    FakeSessionControl* const control = controls.back().get();
    control->AddRef();
    return control;
}

std::size_t FakeSession::ControlCount() const {
    std::lock_guard<std::mutex> hold(lock);
    return controls.size();
}

long FakeSession::ControlReferences() const {
    std::lock_guard<std::mutex> hold(lock);
    long held = 0;
    for (const auto& control : controls) {
        held += control->OutsideReferences();
    }
    return held;
}

std::size_t FakeSession::EventCount() const {
    std::lock_guard<std::mutex> hold(lock);
    return registrations.size();
}

HRESULT FakeSession::SetVolume(float level, LPCGUID context) {
    if (!(level >= 0.0f && level <= 1.0f)) {  // NaN included
        return E_INVALIDARG;
    }
    // Disconnected, Muted and ChangeVolume each take the lock themselves, so it must not be held
    // here.
    if (Disconnected()) {
        return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    // The other half of the pair is passed on unchanged: a level of 0.3 set on a muted session is
    // reported as 0.3 and TRUE.
    ChangeVolume(level, Muted(), context);
    return S_OK;
}

HRESULT FakeSession::SetMute(bool mute, LPCGUID context) {
    if (Disconnected()) {
        return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    ChangeVolume(Volume(), mute, context);
    return S_OK;
}

HRESULT FakeSession::GetVolume(float* level) const {
    if (level == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> hold(lock);
    if (disconnected) {
        return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    *level = volume;
    return S_OK;
}

HRESULT FakeSession::GetMute(WINBOOL* mute) const {
    if (mute == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> hold(lock);
    if (disconnected) {
        return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    *mute = muted ? TRUE : FALSE;
    return S_OK;
}

HRESULT FakeSession::Register(FakeSessionControl* control, IAudioSessionEvents* events) {
    if (InsideSessionCallback()) {
        // The breach is recorded and the call then goes on as usual, so the host's behaviour does
        // not change at this point.
        RecordBreach("RegisterAudioSessionNotification on the " + name +
                     " inside a session callback");
    }
    if (events == nullptr) {
        return E_POINTER;
    }
    // Called before the lock is taken, as AddRef is the host's code. The same pair may be
    // registered twice; it then holds two references and is told twice.
    events->AddRef();
    std::lock_guard<std::mutex> hold(lock);
    registrations.push_back({control, events});
    return S_OK;
}

HRESULT FakeSession::Unregister(FakeSessionControl* control, IAudioSessionEvents* events) {
    if (InsideSessionCallback()) {
        RecordBreach("UnregisterAudioSessionNotification on the " + name +
                     " inside a session callback");
    }
    if (events == nullptr) {
        return E_POINTER;
    }
    std::unique_lock<std::mutex> hold(lock);
    const auto found = std::find_if(
        registrations.begin(), registrations.end(), [&](const Registration& registration) {
            // The events pointer alone is not enough: one registered through control 1 is not
            // found through control 2, which gets E_INVALIDARG.
            return registration.control == control && registration.events == events;
        });
    if (found == registrations.end()) {
        return E_INVALIDARG;
    }
    registrations.erase(found);
    // Released without the lock, because the last reference may run a destructor that calls back
    // into the session.
    hold.unlock();
    events->Release();
    return S_OK;
}

// Told even when nothing changed, as the platform tells every call.
void FakeSession::ChangeVolume(float level, bool mute, LPCGUID context) {
    {
        std::lock_guard<std::mutex> hold(lock);
        volume = level;
        muted = mute;
    }
    // The GUID is copied because the caller's pointer need not be valid any more when the report
    // runs. A null context stays apart from a GUID of zeros and reaches the events as null.
    const std::optional<GUID> eventContext =
        context != nullptr ? std::optional<GUID>(*context) : std::nullopt;
    // Level and mute travel by value: two quick changes to 0.2 and 0.4 are reported as 0.2 and
    // 0.4, not as the latest value twice.
    ReportToEvents([level, mute, eventContext](IAudioSessionEvents* events) {
        events->OnSimpleVolumeChanged(level, mute ? TRUE : FALSE,
                                      eventContext.has_value() ? &*eventContext : nullptr);
    });
}

template <typename Call>
void FakeSession::ReportToEvents(Call call) {
    // The receivers are collected when the report runs, not when it is posted. Events registered
    // in between are told too, and those unregistered in between are not.
    reports.Post([this, call] {
        std::vector<IAudioSessionEvents*> receivers;
        {
            std::lock_guard<std::mutex> hold(lock);
            for (const Registration& registration : registrations) {
                // Keeps the object alive if it is unregistered while earlier receivers are being
                // called; it still gets this report.
                registration.events->AddRef();
                receivers.push_back(registration.events);
            }
        }
        for (IAudioSessionEvents* events : receivers) {
            {
                // Lives just for the call, so that Register and Unregister can notice being called
                // from within it. The Release below falls outside the scope.
                InsideCallback inside(CallbackKind::Session);
                call(events);
            }
            events->Release();
        }
    });
}

}  // namespace e2e
