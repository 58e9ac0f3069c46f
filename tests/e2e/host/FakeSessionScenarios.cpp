// The fake's audio sessions without the DLL: the scenarios of every application would pass against
// a fake that told new sessions to everyone, reported nothing or let every breach of the platform's
// rules through, so this shows, with clients of the host's own, that new sessions reach only a
// client registered from the multithreaded apartment after the sessions were listed, that a
// change's report carries its maker's event context, that enumerators are snapshots, that a
// disconnected session refuses its volume calls, and that a registration inside a session callback
// and the last Release of a session control inside one are recorded as breaches.
#include <windows.h>

#include <audiopolicy.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Check.h"
#include "ComApartment.h"
#include "Scenarios.h"
#include "fake/FakeAudio.h"

namespace e2e {

namespace {

// An event context of the host's, as a program passes one to tell its own changes apart.
constexpr GUID kContext = {
    0x6a1e0c2d, 0x40b7, 0x4c3e, {0x9d, 0x51, 0x2f, 0x7a, 0x11, 0x0b, 0xe4, 0x93}};

class CreatedCounter : public CountedObject<IAudioSessionNotification> {
  public:
    explicit CreatedCounter(
        std::string clientName,
        std::function<void(CreatedCounter&, IAudioSessionControl*)> onCreated = {})
        : CountedObject<IAudioSessionNotification>(std::move(clientName)),
          react(std::move(onCreated)) {}

    HRESULT STDMETHODCALLTYPE OnSessionCreated(IAudioSessionControl* session) override {
        DWORD processId = 0;
        IAudioSessionControl2* control = nullptr;
        if (SUCCEEDED(session->QueryInterface(__uuidof(IAudioSessionControl2),
                                              reinterpret_cast<void**>(&control)))) {
            control->GetProcessId(&processId);
            control->Release();
        }
        lastProcessId = processId;
        ++created;
        if (react) {
            react(*this, session);
        }
        return S_OK;
    }

    std::atomic<long> created{0};
    std::atomic<DWORD> lastProcessId{0};

  private:
    std::function<void(CreatedCounter&, IAudioSessionControl*)> react;
};

class VolumeEvents : public CountedObject<IAudioSessionEvents> {
  public:
    VolumeEvents() : CountedObject<IAudioSessionEvents>("the host's session events") {}

    HRESULT STDMETHODCALLTYPE OnDisplayNameChanged(LPCWSTR, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnIconPathChanged(LPCWSTR, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSimpleVolumeChanged(float volume, WINBOOL mute,
                                                    LPCGUID context) override {
        lastVolume = volume;
        lastMute = mute;
        lastContextWasOurs = context != nullptr && IsEqualGUID(*context, kContext);
        lastContextWasNull = context == nullptr;
        ++changes;
        if (IUnknown* const held = releaseOnNextChange.exchange(nullptr)) {
            held->Release();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnChannelVolumeChanged(DWORD, float[], DWORD, LPCGUID) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnGroupingParamChanged(LPCGUID, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChanged(AudioSessionState state) override {
        lastState = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnSessionDisconnected(AudioSessionDisconnectReason) override {
        disconnected = true;
        return S_OK;
    }

    std::atomic<long> changes{0};
    std::atomic<float> lastVolume{-1.0f};
    std::atomic<WINBOOL> lastMute{-1};
    std::atomic<bool> lastContextWasOurs{false};
    std::atomic<bool> lastContextWasNull{false};
    std::atomic<AudioSessionState> lastState{AudioSessionStateActive};
    std::atomic<bool> disconnected{false};
    // A reference that the next report gives back, inside the callback.
    std::atomic<IUnknown*> releaseOnNextChange{nullptr};
};

// Runs `work` on a thread of its own in the multithreaded apartment.
void InMultithreadedApartment(const std::function<void()>& work) {
    std::thread([&work] {
        const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        work();
        if (SUCCEEDED(joined)) {
            CoUninitialize();
        }
    }).join();
}

IAudioSessionManager2* ManagerOf(FakeDevice& device) {
    IAudioSessionManager2* manager = nullptr;
    Check(SUCCEEDED(device.Activate(__uuidof(IAudioSessionManager2), CLSCTX_INPROC_SERVER, nullptr,
                                    reinterpret_cast<void**>(&manager))),
          "Activate of the session manager");
    return manager;
}

// The sessions that a new enumerator lists, each control's process id; the controls are kept.
std::vector<DWORD> ListedProcesses(IAudioSessionManager2* manager,
                                   std::vector<IAudioSessionControl2*>& controls) {
    std::vector<DWORD> processes;
    IAudioSessionEnumerator* sessions = nullptr;
    if (!Check(SUCCEEDED(manager->GetSessionEnumerator(&sessions)), "GetSessionEnumerator")) {
        return processes;
    }
    int count = 0;
    sessions->GetCount(&count);
    for (int index = 0; index < count; ++index) {
        IAudioSessionControl* control = nullptr;
        IAudioSessionControl2* control2 = nullptr;
        if (SUCCEEDED(sessions->GetSession(index, &control)) &&
            SUCCEEDED(control->QueryInterface(__uuidof(IAudioSessionControl2),
                                              reinterpret_cast<void**>(&control2)))) {
            DWORD processId = 0;
            control2->GetProcessId(&processId);
            processes.push_back(processId);
            controls.push_back(control2);
        }
        if (control != nullptr) {
            control->Release();
        }
    }
    sessions->Release();
    return processes;
}

bool HasBreach(const std::vector<std::string>& breaches, const std::string& fragment) {
    for (const std::string& breach : breaches) {
        if (breach.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// New sessions reach only the client registered from the multithreaded apartment once the
// sessions were listed; each client is given a control of its own.
void CheckWhoHearsOfNewSessions(FakeAudio& audio, IAudioSessionManager2* manager,
                                std::vector<IAudioSessionControl2*>& controls) {
    FakeSessionManager& sessions = audio.First().Sessions();
    CreatedCounter early("the client registered before the sessions were listed");
    CreatedCounter single("the client registered from the host's single-threaded apartment");
    CreatedCounter multi("the client registered from the multithreaded apartment");
    InMultithreadedApartment([&] { manager->RegisterSessionNotification(&early); });
    CheckEqual(ListedProcesses(manager, controls).size(), 2u, "sessions listed at first");
    manager->RegisterSessionNotification(&single);
    InMultithreadedApartment([&] { manager->RegisterSessionNotification(&multi); });
    CheckEqual(sessions.HearingClientCount(), 1u, "clients that hear of new sessions");
    sessions.AddSession(4242, 0.5f);
    audio.WaitForReports();
    CheckEqual(early.created.load(), 0, "new sessions told to the client registered too early");
    CheckEqual(single.created.load(), 0,
               "new sessions told to the client of the single-threaded apartment");
    CheckEqual(multi.created.load(), 1, "new sessions told to the client that hears");
    CheckEqual(multi.lastProcessId.load(), 4242u, "the new session's process id");
    for (CreatedCounter* client : {&early, &single, &multi}) {
        CheckEqual(manager->UnregisterSessionNotification(client), S_OK,
                   "UnregisterSessionNotification of " + client->Name());
        CheckEqual(client->OutsideReferences(), 0, "references left on " + client->Name());
    }
    CheckEqual(ListedProcesses(manager, controls).size(), 3u, "sessions listed with the new one");
}

// A change of the host's own carries its context; another program's carries none; an expired or
// disconnected session is listed no more, and a disconnected one refuses its volume calls.
void CheckReportsAndSnapshots(FakeAudio& audio, IAudioSessionManager2* manager,
                              IAudioSessionControl2* control,
                              std::vector<IAudioSessionControl2*>& controls) {
    VolumeEvents events;
    ISimpleAudioVolume* volume = nullptr;
    Check(SUCCEEDED(control->QueryInterface(__uuidof(ISimpleAudioVolume),
                                            reinterpret_cast<void**>(&volume))),
          "a session control is its simple volume too");
    control->RegisterAudioSessionNotification(&events);
    volume->SetMasterVolume(0.3f, &kContext);
    audio.WaitForReports();
    Check(events.changes.load() == 1 && events.lastVolume.load() == 0.3f &&
              events.lastContextWasOurs.load(),
          "the host's change reported with its volume and its context");
    volume->SetMute(TRUE, nullptr);
    audio.WaitForReports();
    Check(events.changes.load() == 2 && events.lastMute.load() == TRUE &&
              events.lastContextWasNull.load(),
          "the host's mute reported without a context");
    control->UnregisterAudioSessionNotification(&events);
    CheckEqual(events.OutsideReferences(), 0, "references left on the host's session events");
    volume->Release();

    FakeSessionManager& sessions = audio.First().Sessions();
    FakeSession& ending = sessions.AddSession(5151, 0.5f);
    FakeSession& expiring = sessions.AddSession(6161, 0.5f);
    const std::vector<DWORD> before = ListedProcesses(manager, controls);
    CheckEqual(before.size(), 5u, "sessions listed with two more");
    // The control of the session that ends, the last but one listed, from before its end.
    IAudioSessionControl2* const ended = controls[controls.size() - 2];
    ending.Disconnect(DisconnectReasonDeviceRemoval);
    expiring.ChangeState(AudioSessionStateExpired);
    audio.WaitForReports();
    CheckEqual(ListedProcesses(manager, controls).size(), 3u,
               "sessions listed once one was disconnected and one expired");
    DWORD processId = 0;
    ended->GetProcessId(&processId);
    ISimpleAudioVolume* endedVolume = nullptr;
    if (Check(processId == 5151 &&
                  SUCCEEDED(ended->QueryInterface(__uuidof(ISimpleAudioVolume),
                                                  reinterpret_cast<void**>(&endedVolume))),
              "the disconnected session's control, from an enumerator before")) {
        float level = 0.0f;
        CheckEqual(endedVolume->GetMasterVolume(&level), AUDCLNT_E_DEVICE_INVALIDATED,
                   "GetMasterVolume of a disconnected session");
        CheckEqual(endedVolume->SetMasterVolume(0.2f, nullptr), AUDCLNT_E_DEVICE_INVALIDATED,
                   "SetMasterVolume of a disconnected session");
        endedVolume->Release();
    }
}

// A client that unregisters inside OnSessionCreated, and events that give back the last
// reference on their control inside a report: both recorded, and taken back here.
void CheckBreachesRecorded(FakeAudio& audio, IAudioSessionManager2* manager) {
    CreatedCounter unregistering("the client that unregisters inside its callback",
                                 [manager](CreatedCounter& self, IAudioSessionControl*) {
                                     manager->UnregisterSessionNotification(&self);
                                 });
    InMultithreadedApartment([&] { manager->RegisterSessionNotification(&unregistering); });
    FakeSession& session = audio.First().Sessions().AddSession(7171, 0.5f);
    audio.WaitForReports();
    CheckEqual(unregistering.created.load(), 1,
               "the new session told to the client that unregisters");

    std::vector<IAudioSessionControl2*> held;
    ListedProcesses(manager, held);
    IAudioSessionControl2* const last = held.back();
    VolumeEvents events;
    last->RegisterAudioSessionNotification(&events);
    for (std::size_t index = 0; index + 1 < held.size(); ++index) {
        held[index]->Release();
    }
    events.releaseOnNextChange = last;
    session.ChangeFromOutside(0.4f, false);
    audio.WaitForReports();
    CheckEqual(session.ControlReferences(), 0,
               "references on the session's controls once the report gave back the last");
    last->UnregisterAudioSessionNotification(&events);

    const std::vector<std::string> breaches = TakeBreaches();
    for (const std::string& breach : breaches) {
        Note("recorded: " + breach);
    }
    CheckEqual(breaches.size(), 2u, "breaches recorded");
    Check(HasBreach(breaches, "UnregisterSessionNotification"),
          "the unregistration inside OnSessionCreated is recorded");
    Check(HasBreach(breaches, "last reference on the control"),
          "the last Release of a control inside OnSimpleVolumeChanged is recorded");
}

void SessionsSelfCheck() {
    ComApartment com;
    FakeAudio audio;
    FakeSessionManager& sessions = audio.First().Sessions();
    sessions.AddSystemSoundsSession();
    sessions.AddSession(3131, 0.5f);
    IAudioSessionManager2* const manager = ManagerOf(audio.First());
    if (manager == nullptr) {
        return;
    }
    std::vector<IAudioSessionControl2*> controls;
    CheckWhoHearsOfNewSessions(audio, manager, controls);
    if (controls.size() >= 2) {
        CheckReportsAndSnapshots(audio, manager, controls[1], controls);
    }
    for (IAudioSessionControl2* control : controls) {
        control->Release();
    }
    CheckBreachesRecorded(audio, manager);
    manager->Release();
    audio.CheckEverythingGivenBack();
}

const Scenario kScenarios[] = {
    {"fake-sessions-self-check", &SessionsSelfCheck},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* FakeSessionScenarios() {
    return kScenarios;
}

}  // namespace e2e
