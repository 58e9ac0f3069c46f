// An audio session of the fake's: a program's stream on a device, with the process it belongs to,
// its state, its volume and its mute state. As the platform does, it hands a new control to each
// client that is given the session (by an enumerator, or in OnSessionCreated); every control is
// also the session's simple volume, on the same object and count of references, and keeps the
// IAudioSessionEvents registered on it, each with a reference, until it is unregistered. Every
// change of the volume or mute state, whoever made it and whether or not it changed anything, is
// reported to every registration on every control of the session, on the report thread, with the
// event context that its maker gave.
#pragma once

#include <windows.h>

#include <audioclient.h>
#include <audiopolicy.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ReportThread.h"
#include "SessionObject.h"

namespace e2e {

class FakeSession;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeSessionControl : public SessionObject<IAudioSessionControl2>, public ISimpleAudioVolume {
  public:
    FakeSessionControl(std::string objectName, FakeSession& session);

    // One count for every interface: ISimpleAudioVolume's calls come here too.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override {
        return SessionObject<IAudioSessionControl2>::AddRef();
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return SessionObject<IAudioSessionControl2>::Release();
    }

    HRESULT STDMETHODCALLTYPE GetState(AudioSessionState* state) override;
    HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR* displayName) override;
    HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIconPath(LPWSTR* path) override;
    HRESULT STDMETHODCALLTYPE SetIconPath(LPCWSTR, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGroupingParam(GUID* grouping) override;
    HRESULT STDMETHODCALLTYPE SetGroupingParam(LPCGUID, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    RegisterAudioSessionNotification(IAudioSessionEvents* events) override;
    HRESULT STDMETHODCALLTYPE
    UnregisterAudioSessionNotification(IAudioSessionEvents* events) override;
    HRESULT STDMETHODCALLTYPE GetSessionIdentifier(LPWSTR* identifier) override;
    HRESULT STDMETHODCALLTYPE GetSessionInstanceIdentifier(LPWSTR* identifier) override;
    HRESULT STDMETHODCALLTYPE GetProcessId(DWORD* processId) override;
    HRESULT STDMETHODCALLTYPE IsSystemSoundsSession() override;
    HRESULT STDMETHODCALLTYPE SetDuckingPreference(WINBOOL) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE SetMasterVolume(float level, LPCGUID context) override;
    HRESULT STDMETHODCALLTYPE GetMasterVolume(float* level) override;
    HRESULT STDMETHODCALLTYPE SetMute(WINBOOL mute, LPCGUID context) override;
    HRESULT STDMETHODCALLTYPE GetMute(WINBOOL* mute) override;

  private:
    FakeSession& session;
};
#pragma GCC diagnostic pop

class FakeSession {
  public:
    FakeSession(std::string sessionName, DWORD processId, bool systemSounds,
                AudioSessionState state, float volume, bool muted, ReportThread& reports);
    FakeSession(const FakeSession&) = delete;
    FakeSession& operator=(const FakeSession&) = delete;

    const std::string& Name() const { return name; }
    DWORD ProcessId() const { return processId; }
    bool IsSystemSounds() const { return systemSounds; }
    float Volume() const;
    bool Muted() const;
    AudioSessionState State() const;
    bool Disconnected() const;
    // Neither expired nor disconnected: the session managers' enumerators list it.
    bool Listed() const;

    // A change of another program's, reported with no event context.
    void ChangeFromOutside(float volume, bool muted);
    // The platform's own changes: a new state (an expired session is listed no more), and the
    // session's end (listed no more, and its volume calls answer AUDCLNT_E_DEVICE_INVALIDATED).
    void ChangeState(AudioSessionState state);
    void Disconnect(AudioSessionDisconnectReason reason);

    // A new control of the session, with one reference for the caller.
    FakeSessionControl* HandOutControl();
    // The controls handed out so far, the references others still hold on them, and the events
    // still registered on them.
    std::size_t ControlCount() const;
    long ControlReferences() const;
    std::size_t EventCount() const;

    // What the controls do.
    HRESULT SetVolume(float level, LPCGUID context);
    HRESULT SetMute(bool mute, LPCGUID context);
    HRESULT GetVolume(float* level) const;
    HRESULT GetMute(WINBOOL* mute) const;
    HRESULT Register(FakeSessionControl* control, IAudioSessionEvents* events);
    HRESULT Unregister(FakeSessionControl* control, IAudioSessionEvents* events);

  private:
    struct Registration {
        FakeSessionControl* control;
        IAudioSessionEvents* events;  // holds a reference
    };

    // Stores the volume and mute state, and reports them.
    void ChangeVolume(float level, bool mute, LPCGUID context);
    // Calls `call` with every registration's events on the report thread, inside a session
    // callback, with no lock held.
    template <typename Call>
    void ReportToEvents(Call call);

    const std::string name;
    const DWORD processId;
    const bool systemSounds;
    ReportThread& reports;
    mutable std::mutex lock;
    float volume;
    bool muted;
    AudioSessionState state;
    bool disconnected = false;
    std::vector<std::unique_ptr<FakeSessionControl>> controls;
    std::vector<Registration> registrations;
};

}  // namespace e2e
