/*
 * Pairs the measured application exports with the platform calls they are compared with, and sets
 * up the simulated sessions that both act on. The kApplications table drives the setup: its rows
 * become processes and sessions, its size is what the library's list has to match, and its session
 * counts answer SessionsOf. Order matters in ApplicationWorld: its BenchWorld member resets the
 * simulation before the constructor's body adds sessions, the library then lists them, and
 * TakeOwnControls comes last to fetch separate controls of the measured ones.
 */
#include "support/ApplicationCases.h"

#include <iterator>

#include "Ardune.h"
#include "controller/VolumeControl.h"

namespace ardune::bench {

namespace {

struct Application {
    DWORD processId;
    const wchar_t* image;
    // Both the number of sessions that the world adds for the process and the answer of
    // SessionsOf, so the two cannot drift apart.
    int sessions;
    AudioSessionState state;
};

// In ascending process ids, as the library keeps them; the measured ones among the others, so
// that a walk of the library's sessions passes some before and after them.
constexpr Application kApplications[] = {
    {1204, L"C:\\Program Files\\Chat\\chat.exe", 1, AudioSessionStateActive},
    {kThreeSessionProcess, L"C:\\Program Files\\Browser\\browser.exe", 3, AudioSessionStateActive},
    {kOneSessionProcess, L"C:\\Program Files\\Player\\player.exe", 1, AudioSessionStateActive},
    {6032, L"D:\\Games\\game.exe", 1, AudioSessionStateInactive},
    {9188, L"C:\\Tools\\recorder.exe", 1, AudioSessionStateInactive},
};

int SetLevelHalfway(DWORD processId) {
    return Ardune_SetApplicationVolumeLevel(processId, 50);
}

// Setting the state already in force: the platform tells the sessions' callbacks all the same.
int SetUnmuted(DWORD processId) {
    return Ardune_SetApplicationMute(processId, 0);
}

// Sessions are added at level 0.8, so a first call moves one to 0.5 and repeats set a level
// already in force. The event context travels with the change to the session callbacks.
HRESULT SetScalarHalfway(ISimpleAudioVolume& volume) {
    return volume.SetMasterVolume(0.5f, &VolumeEventContext);
}

HRESULT SetMuteOff(ISimpleAudioVolume& volume) {
    return volume.SetMute(FALSE, &VolumeEventContext);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep
// references into it. A name can occur twice, once for each measured process, so only the name
// together with the process id identifies a case.
const std::vector<ApplicationCase>& ApplicationCases() {
    static const std::vector<ApplicationCase> cases = {
        {"GetApplicationMute", kOneSessionProcess,
         [](DWORD processId) {
             int mute = 0;
             return Ardune_GetApplicationMute(processId, &mute);
         },
         [](ISimpleAudioVolume& volume) {
             BOOL mute = FALSE;
             return volume.GetMute(&mute);
         }},
        {"GetApplicationVolumeLevel", kOneSessionProcess,
         [](DWORD processId) {
             unsigned int level = 0;
             return Ardune_GetApplicationVolumeLevel(processId, &level);
         },
         [](ISimpleAudioVolume& volume) {
             float scalar = 0.0f;
             return volume.GetMasterVolume(&scalar);
         }},
        // Every set tells the library's callback of each session it changed, with nobody
        // registered, both ways.
        {"SetApplicationMute", kOneSessionProcess, SetUnmuted, SetMuteOff},
        {"SetApplicationVolumeLevel", kOneSessionProcess, SetLevelHalfway, SetScalarHalfway},
        {"SetApplicationMute", kThreeSessionProcess, SetUnmuted, SetMuteOff},
        {"SetApplicationVolumeLevel", kThreeSessionProcess, SetLevelHalfway, SetScalarHalfway},
    };
    return cases;
}

// Looks the process up in kApplications: 4420 gives 1, 2816 gives 3, and a process that is not in
// the table gives 0.
int SessionsOf(const ApplicationCase& measured) {
    for (const Application& application : kApplications) {
        if (application.processId == measured.processId) {
            return application.sessions;
        }
    }
    return 0;
}

ApplicationWorld::ApplicationWorld() {
    sim::Simulation& sim = sim::Simulation::Instance();
    for (const Application& application : kApplications) {
        sim.AddProcess(application.processId, application.image);
        for (int session = 0; session < application.sessions; ++session) {
            const sim::SessionId added =
                sim.AddSession(kFirstDevice, application.processId, application.state, 0.8f, FALSE);
            if (application.processId == kOneSessionProcess) {
                oneSession_ = added;
            }
        }
    }
    sim.AddSystemSoundsSession(kFirstDevice);
    // The first call takes the sessions; the work then watches their processes.
    unsigned int ids[std::size(kApplications) + 1] = {};
    unsigned int count = 0;
    // The array has six slots for the five applications, so a surplus one has room to be listed
    // and makes the count differ from five. The system sounds have no row in the table and must
    // not be counted either.
    const int listed = world_.Ready() ? Ardune_ListApplications(ids, std::size(ids), &count) : 0;
    // Lets the work queued on the pool end here, so that it does not run on into a measurement.
    sim.WaitForThreadPool();
    // The controls are fetched only once the list has matched; any failure up to here leaves the
    // world not ready.
    ready_ = listed == 1 && count == std::size(kApplications) && TakeOwnControls();
}

// Walks the sessions of the default output, which BenchWorld made kFirstDevice, and keeps a volume
// control for each one of the two measured processes. A false result can leave the lists partly
// filled, so they count only when Ready() is true.
bool ApplicationWorld::TakeOwnControls() {
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    platform::ComPtr<IMMDevice> device;
    platform::ComPtr<IAudioSessionManager2> manager;
    platform::ComPtr<IAudioSessionEnumerator> sessions;
    int count = 0;
    // The chain stops at the first failure, so each call can rely on the pointer that the one
    // before it received.
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMMDeviceEnumerator, enumerator.ReceiveVoid())) ||
        FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, device.Receive())) ||
        FAILED(device->Activate(IID_IAudioSessionManager2, CLSCTX_INPROC_SERVER, nullptr,
                                manager.ReceiveVoid())) ||
        FAILED(manager->GetSessionEnumerator(sessions.Receive())) ||
        FAILED(sessions->GetCount(&count))) {
        return false;
    }
    for (int index = 0; index < count; ++index) {
        platform::ComPtr<IAudioSessionControl> control;
        platform::ComPtr<IAudioSessionControl2> described;
        platform::ComPtr<ISimpleAudioVolume> volume;
        DWORD processId = 0;
        if (FAILED(sessions->GetSession(index, control.Receive())) ||
            FAILED(control->QueryInterface(IID_IAudioSessionControl2, described.ReceiveVoid())) ||
            FAILED(described->GetProcessId(&processId)) ||
            FAILED(control->QueryInterface(IID_ISimpleAudioVolume, volume.ReceiveVoid()))) {
            return false;
        }
        if (processId == kOneSessionProcess) {
            // The lists hold plain pointers to the COM objects, while held_ owns the references.
            // Growth of held_ moves its ComPtrs but not the objects, so the plain pointers stay
            // valid.
            oneSessionVolumes_.push_back(volume.Get());
        } else if (processId == kThreeSessionProcess) {
            threeSessionVolumes_.push_back(volume.Get());
        } else {
            continue;
        }
        held_.push_back(std::move(volume));
    }
    // These counts repeat the session numbers in kApplications, and have to change with them.
    return oneSessionVolumes_.size() == 1 && threeSessionVolumes_.size() == 3;
}

}  // namespace ardune::bench
