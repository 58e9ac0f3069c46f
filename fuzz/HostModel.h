// HostModel: what a host can observe of the library, predicted from the calls it made and the
// platform events it saw: each export's result, the values it reads and the messages posted, in
// order. The fuzzer runs the library and the model side by side and compares them after each step.
//
// It knows the simulated devices (their flows, states and names, and which the platform has
// forgotten), and so also what the functions of every device by its id answer: the lists, the
// defaults' ids, the controllers that the library takes for the devices that hosts name, their
// registrations, and the device-changes messages with their sides. It knows the processes and
// their audio sessions, and so what the functions of every application answer: the sessions that
// the library follows on the output's device, from the first call of applications on, as they are
// added, expire, are disconnected, their processes end and the default output changes; which
// processes it watches for their end; and the applications' messages.
//
// After a step in which an injected fault struck, the model no longer knows the controllers'
// state for sure (which device each holds, whether it is ready or hears its volume control) and,
// until the next initialisation, checks only what holds whatever the fault did: results of 0 or
// 1, the exports' own checks and their reasons, text and lists that are whole or not written,
// and that every message goes to a registration or the target, well formed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/sim/Simulation.h"

namespace ardune::fuzzing {

struct ExpectedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A device that the platform has, as the model knows it.
struct ModelDevice {
    std::wstring id;
    EDataFlow flow;
    DWORD state;
    std::wstring name;  // the friendly name, the id until renamed
};

// An audio session that the platform has, as the model knows it.
struct ModelSession {
    sim::SessionId id;
    std::wstring device;
    DWORD processId;    // 0 for the system sounds'
    bool gone = false;  // expired or disconnected: no list of the platform's holds it
};

class HostModel {
  public:
    // The platform's broadcast handle, which posts would take to every top-level window.
    static HWND BroadcastWindow() { return reinterpret_cast<HWND>(static_cast<WPARAM>(0xFFFF)); }

    explicit HostModel(sim::Simulation& simulation) : sim(simulation) {}

    // The platform's defaults and devices, as the fuzzer sets them. A device is added active and
    // named by its id, after those the platform has, as the platform lists them.
    void SetDefault(EDataFlow flow, ERole role, const std::wstring& id);
    void AddDevice(const std::wstring& id, EDataFlow flow);
    void ForgetDevice(const std::wstring& id);
    void SetDeviceState(const std::wstring& id, DWORD state);
    void SetDeviceName(const std::wstring& id, const std::wstring& name);
    bool Exists(const wchar_t* id) const;
    // A window that posts reach; any other handle's posts fail.
    void AddLiveWindow(HWND window) { liveWindows.push_back(window); }
    // The platform's processes, as the fuzzer starts them (its sessions: SessionAdded, process 0
    // for the system sounds').
    void AddProcess(DWORD processId, const std::wstring& imagePath);
    bool Runs(DWORD processId) const { return processes.count(processId) != 0; }
    const std::vector<ModelSession>& Sessions() const { return sessions; }
    // Whether the library hears of the end of the process, which the platform's wait tells on
    // threads of its own: nothing when the model does not know for sure.
    std::optional<bool> HearsEndOf(DWORD processId) const;
    // The mute states of the sessions of the process that the library follows, in its order.
    std::vector<bool> FollowedMutes(DWORD processId) const;

    // The result each export should give, and its effects on the model. The fuzzer calls the
    // export first and hands its result in, so that a step after a fault can learn from it.
    void Init(int result, const std::optional<std::pair<HWND, UINT>>& target);
    void DeInit();
    void GetMute(int result, bool place, int written);
    void SetMute(int result, int mute, const sim::EndpointState& before);
    void GetVolumeLevel(int result, bool place, unsigned int written);
    void SetVolumeLevel(int result, unsigned int level);
    void Step(int result, const sim::EndpointState& before);
    void Register(int result, HWND window, UINT message);
    void Unregister(int result, HWND window, UINT message);
    void CompleteDefaultDeviceChange(int result);
    void OnDeviceRemoved(int result);

    // The functions of every device by its id, each with its result and the last result that
    // followed it, and what it wrote: a text as far as its first NUL, or a whole place.
    void GetDefaultDeviceId(int result, int reason, int microphone, bool place,
                            unsigned int capacity, const std::wstring& written);
    void ListDevices(int result, int reason, int microphone, bool idsGiven, unsigned int capacity,
                     bool neededGiven, unsigned int needed, const std::vector<wchar_t>& ids);
    void GetDeviceMute(int result, int reason, const wchar_t* id, bool place, int written);
    void GetDeviceVolumeLevel(int result, int reason, const wchar_t* id, bool place,
                              unsigned int written);
    void GetDeviceNameById(int result, int reason, const wchar_t* id, bool place,
                           unsigned int capacity, const std::wstring& written);
    void SetDeviceMute(int result, int reason, const wchar_t* id, int mute,
                       const std::optional<sim::EndpointState>& before);
    void SetDeviceVolumeLevel(int result, int reason, const wchar_t* id, unsigned int level);
    void RegisterDevice(int result, int reason, const wchar_t* id, HWND window, UINT message);
    void UnregisterDevice(int result, int reason, const wchar_t* id, HWND window, UINT message);
    void RegisterDeviceChanges(int result, int reason, HWND window, UINT message);
    void UnregisterDeviceChanges(int result, int reason, HWND window, UINT message);

    // The functions of every application, as above; `ids` is the host's whole place, filled with
    // 777 before the call.
    void ListApplications(int result, int reason, bool idsGiven, unsigned int capacity,
                          bool countGiven, unsigned int count,
                          const std::vector<unsigned int>& ids);
    void GetApplicationMute(int result, int reason, DWORD processId, bool place, int written);
    void GetApplicationVolumeLevel(int result, int reason, DWORD processId, bool place,
                                   unsigned int written);
    void GetApplicationName(int result, int reason, DWORD processId, bool place,
                            unsigned int capacity, const std::wstring& written);
    void SetApplicationMute(int result, int reason, DWORD processId, int mute,
                            const std::vector<bool>& mutesBefore);
    void SetApplicationVolumeLevel(int result, int reason, DWORD processId, unsigned int level);
    void RegisterApplications(int result, int reason, HWND window, UINT volumeMessage,
                              UINT listMessage);
    void UnregisterApplications(int result, int reason, HWND window, UINT volumeMessage,
                                UINT listMessage);

    // Platform events; an id may be null, or name a device the platform does not have.
    void VolumeChanged(const std::wstring& id);
    void DefaultChanged(EDataFlow flow, ERole role, const wchar_t* id);
    void DeviceStateChanged(const wchar_t* id, DWORD state);
    void DeviceAdded(const wchar_t* id);
    void DeviceRemoved(const wchar_t* id);
    void DeviceRenamed(const wchar_t* id);
    // What happens to sessions and processes: another program changes a session's volume, a
    // session expires or is disconnected, a session starts, a process ends.
    void SessionVolumeChanged(sim::SessionId id);
    void SessionEnded(sim::SessionId id);
    void SessionAdded(sim::SessionId id, const std::wstring& deviceId, DWORD processId);
    void ProcessEnded(DWORD processId);

    // The endpoint whose volume control the model believes held (render-1's when none), taken
    // before a step that may change it.
    sim::EndpointState ControlEndpoint() const {
        return sim.Endpoint(control.value_or(L"render-1"));
    }

    // Said before the model hears of each step: whether an injected fault struck in it. From a
    // step with a fault on, only what holds whatever the fault did is checked.
    void BeginStep(bool faultStruck) {
        faultInStep = faultStruck;
        certain = certain && !faultStruck;
    }

    // Compares the messages posted since the last call with the prediction; the first mismatch
    // found so far, or empty.
    void CheckMessages();
    const std::string& Mismatch() const { return mismatch; }

  private:
    using Registrations = std::vector<std::pair<HWND, UINT>>;

    // A controller that the library holds for a device a host named by its id.
    struct HeldDevice {
        // It holds the device's volume control, with its callback registered.
        bool ready = false;
    };

    void Expect(bool holds, const std::string& what);
    void ExpectResult(int result, int expected, const char* what);
    // The reason behind a 0, when the model is certain of it.
    void ExpectReason(int result, int reason, int expected, const char* what);
    // The checks of the exports' own arguments, which hold whatever a fault did: 0, with
    // ARDUNE_E_NULL_PLACE (or ARDUNE_E_LEVEL_TOO_HIGH) once initialised.
    void ExpectRefused(int result, int reason, int initialisedReason, const char* what);
    bool Initialised() const { return initialised; }
    std::wstring DefaultRender() const;
    const ModelDevice* Find(const std::wstring& id) const;
    bool IsActive(const std::wstring& id) const;
    bool IsLive(HWND window) const;
    void ReleaseEndpointVolume();
    void Activate();
    // A volume or mute change of the device: posted to the registrations of every controller
    // whose callback is on it, the output's and the one of that id.
    void FanOut(const std::wstring& deviceId);
    void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam = 0);
    void PostToEach(const Registrations& to, WPARAM wParam, LPARAM lParam);
    static void Remove(Registrations& from, HWND window, UINT message);

    // The controller that a call naming the id finds: the one held, or one taken now when the
    // platform has the device (or, for a registration, whatever the id); null when none.
    HeldDevice* Take(const std::wstring& id, bool evenIfAbsent);
    // The expected result and reason of a volume operation on the device of that id, once its
    // arguments passed the export's checks.
    std::pair<int, int> OnDevice(const wchar_t* id);
    // A report named the device: its controller, when one is held, takes it again, and tells its
    // registrations of its state when it came back.
    void RebuildHeld(const wchar_t* id);
    // Posts a device change to the device-changes registrations, on the device's side, when the
    // library can place it: by the side learnt for its id, or the platform's answer.
    void TellDeviceChange(const wchar_t* id, UINT change);

    // Forgets the applications' state, the sessions taken and the registrations.
    void ForgetApplications();
    const ModelSession& SessionOf(sim::SessionId id) const;
    // What the first call of applications does: takes the sessions of the output's device. The
    // reason why they cannot be used, or S_OK.
    HRESULT UsableApplications();
    // The sessions of the output's device, followed from now on.
    void TakeApplications();
    // Follows the session: after the others of its process, the processes in ascending order.
    void Follow(const ModelSession& session);
    // Every process that has a followed session is watched from its first one on, with a wait when
    // it ran then; a process without any is no longer watched.
    void WatchProcesses();
    bool Follows(DWORD processId) const;
    std::vector<sim::SessionId> FollowedOf(DWORD processId) const;
    // The expected result and reason of a call on the application of that process, once its
    // arguments passed the export's checks.
    std::pair<int, int> OnApplication(DWORD processId);
    // The application's volume word: its first session's level, muted when every one is.
    WPARAM ApplicationWord(DWORD processId, const std::vector<bool>& mutes) const;
    void PostApplicationVolume(DWORD processId, WPARAM word);
    void PostApplicationList(WPARAM change, LPARAM processId);

    sim::Simulation& sim;
    std::vector<HWND> liveWindows;
    std::wstring defaults[2][3];
    // In the order the platform lists them.
    std::vector<ModelDevice> devices;

    bool certain = true;
    bool faultInStep = false;
    bool initialised = false;
    std::optional<std::pair<HWND, UINT>> target;  // with its event made
    // Whether default-device changes are handed to the host; otherwise the library completes them.
    // A null window or the broadcast handle is nobody to tell.
    bool HandsOff() const {
        return target && target->second != 0 && target->first != nullptr &&
               target->first != BroadcastWindow();
    }

    bool eventSignalled = false;
    bool ready = false;
    std::optional<std::wstring> device;
    std::optional<std::wstring> control;     // the device whose volume control is held
    std::optional<std::wstring> callbackOn;  // the device whose control the callback is on
    Registrations registrations;
    // The devices by id: the controllers held, every id's registrations, the device-changes
    // registrations, and the sides learnt at each of those registrations.
    std::map<std::wstring, HeldDevice> held;
    std::map<std::wstring, Registrations> deviceRegistrations;
    Registrations changeRegistrations;
    std::map<std::wstring, EDataFlow> learntSides;

    // The processes that run, with their images, and every session the platform has, in the
    // order it lists them.
    std::map<DWORD, std::wstring> processes;
    std::vector<ModelSession> sessions;
    // The applications: whether a first call took the sessions, of which device, why they
    // cannot be used, the sessions followed in the library's order, the processes watched (with
    // whether a wait tells of their end) and the registrations.
    struct ApplicationRegistration {
        HWND window;
        UINT volumeMessage;
        UINT listMessage;
        bool operator==(const ApplicationRegistration& other) const {
            return window == other.window && volumeMessage == other.volumeMessage &&
                   listMessage == other.listMessage;
        }
    };
    bool applicationsTaken = false;
    std::optional<std::wstring> applicationsDevice;
    HRESULT applicationsUnusable = S_OK;
    std::vector<sim::SessionId> followedSessions;
    std::map<DWORD, bool> watches;
    std::vector<ApplicationRegistration> applicationRegistrations;

    std::vector<ExpectedMessage> predicted;
    std::size_t messagesSeen = 0;
    std::string mismatch;
};

}  // namespace ardune::fuzzing
