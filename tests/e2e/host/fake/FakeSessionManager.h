// A device's audio sessions, as the session manager that Activate gives for the device
// (IAudioSessionManager2, or IAudioSessionManager) sees them, and the clients registered for new
// sessions. As on the platform:
// - GetSessionEnumerator gives a snapshot of the sessions that have neither expired nor been
//   disconnected, in the order in which they were added; each GetSession hands out a new control.
// - OnSessionCreated reaches a registered IAudioSessionNotification only when it was registered
//   from a thread in the multithreaded apartment (as CoGetApartmentType tells it: a thread that
//   never initialised COM counts while another thread holds the apartment), and only once this
//   device's sessions had been listed with GetSessionEnumerator before it registered; any other
//   registration succeeds and is never told anything. Each call hands the client a new control,
//   which the platform holds for the length of the call.
// - The manager holds a reference on every registered client until it is unregistered, whether or
//   not anyone still holds the manager; the ducking notifications are held so too, and never told.
// - GetAudioSessionControl and GetSimpleAudioVolume, which reach the caller's own session, answer
//   E_NOTIMPL: the host plays nothing.
// The manager keeps every session and every enumerator that it handed out, to count the references
// on them.
#pragma once

#include <windows.h>

#include <audiopolicy.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeSession.h"
#include "ReportThread.h"
#include "SessionObject.h"

namespace e2e {

class FakeSessionEnumerator : public SessionObject<IAudioSessionEnumerator> {
  public:
    FakeSessionEnumerator(std::string objectName, std::vector<FakeSession*> listed);

    HRESULT STDMETHODCALLTYPE GetCount(int* count) override;
    HRESULT STDMETHODCALLTYPE GetSession(int index, IAudioSessionControl** session) override;

  private:
    const std::vector<FakeSession*> sessions;
};

class FakeSessionManager : public SessionObject<IAudioSessionManager2> {
  public:
    FakeSessionManager(const std::string& deviceName, ReportThread& reports);

    // A session of that process, listed from now on and told to the clients that hear of new
    // sessions. The fake owns it for the whole scenario.
    FakeSession& AddSession(DWORD processId, float volume = 1.0f, bool muted = false,
                            AudioSessionState state = AudioSessionStateActive);
    // The session of the system's sounds, as the platform has one on every output: process id 0,
    // and IsSystemSoundsSession answers S_OK.
    FakeSession& AddSystemSoundsSession();

    std::size_t ClientCount() const;
    // The registered clients that hear of new sessions.
    std::size_t HearingClientCount() const;
    // Whether GetSessionEnumerator was called on this device.
    bool Listed() const;
    // After the DLL's teardown: every reference on the manager, its enumerators and its sessions'
    // controls given back, and no client, ducking notification or session events left registered.
    void CheckEverythingGivenBack() const;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE GetAudioSessionControl(LPCGUID, DWORD,
                                                     IAudioSessionControl**) override;
    HRESULT STDMETHODCALLTYPE GetSimpleAudioVolume(LPCGUID, DWORD, ISimpleAudioVolume**) override;
    HRESULT STDMETHODCALLTYPE GetSessionEnumerator(IAudioSessionEnumerator** found) override;
    HRESULT STDMETHODCALLTYPE
    RegisterSessionNotification(IAudioSessionNotification* client) override;
    HRESULT STDMETHODCALLTYPE
    UnregisterSessionNotification(IAudioSessionNotification* client) override;
    HRESULT STDMETHODCALLTYPE
    RegisterDuckNotification(LPCWSTR sessionId, IAudioVolumeDuckNotification* client) override;
    HRESULT STDMETHODCALLTYPE
    UnregisterDuckNotification(IAudioVolumeDuckNotification* client) override;

  private:
    struct Client {
        IAudioSessionNotification* client;  // holds a reference
        bool hears;
    };

    FakeSession& Add(DWORD processId, bool systemSounds, float volume, bool muted,
                     AudioSessionState state);
    void ReportCreated(FakeSession& session);

    const std::string deviceName;
    ReportThread& reports;
    mutable std::mutex lock;
    std::vector<std::unique_ptr<FakeSession>> sessions;
    std::vector<std::unique_ptr<FakeSessionEnumerator>> enumerators;
    std::vector<Client> clients;
    std::vector<IAudioVolumeDuckNotification*> duckClients;  // each holds a reference
    bool listed = false;
};

}  // namespace e2e
