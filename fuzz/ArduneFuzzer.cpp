// The fuzzer: each input is a sequence of host calls (every export, with valid and invalid
// arguments: ids of devices of both sides, of devices that the platform forgets and has again,
// ids that name no device and a null id, process ids of applications, of processes without a
// session and 0) and platform events (volume and mute changes, default-device reports for every
// flow and role, device-state changes with every state, devices that the platform forgets and has
// again, reports of devices added, removed and renamed, sessions whose volume another program
// changes, that expire, are disconnected or start, processes that end and start again, faults
// injected into any listed call), run on the simulated platform with notifications delivered
// inline, so that one thread sees everything in order; the work that the library does on the
// thread pool is waited for after each step. After each step the library is compared with
// HostModel; at the end of the input the library is torn down and must have given everything back.
// Any difference aborts, which libFuzzer reports as a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Ardune.h"
#include "HostModel.h"
#include "PlatformCallList.h"
#include "platform/DeviceProperties.h"
#include "platform/sim/Simulation.h"

namespace {

using ardune::fuzzing::HostModel;

// The devices that can be defaults, which the platform always has.
const wchar_t* const kKnownDevices[] = {L"render-1", L"render-2", L"capture-1"};
// Devices that are never defaults, which the platform may forget and have again: a microphone
// that it has at first, and an output that it does not.
const wchar_t* const kComingAndGoing[] = {L"capture-2", L"headset"};
const EDataFlow kComingAndGoingFlows[] = {eCapture, eRender};
const UINT kMessages[] = {0, 0x8001, 0x8101, 0xFFFFFFFF};
// The processes of the world: the chat and the player (two sessions) on render-1, another program
// on render-2 and a recorder on capture-1, which are applications only while the output follows
// that device; and a newcomer that starts with its first session, ends and starts again with
// another image. 999 never runs.
constexpr DWORD kChat = 100;
constexpr DWORD kPlayer = 300;
constexpr DWORD kNewcomer = 500;
constexpr DWORD kOther = 600;
constexpr DWORD kRecorder = 700;
const DWORD kProcessIds[] = {0, kChat, kPlayer, kNewcomer, kOther, kRecorder, 999};
const DWORD kProcessesWithSessions[] = {kChat, kPlayer, kNewcomer, kOther, kRecorder};
const wchar_t* const kNewcomerImages[] = {L"C:\\Tools\\newcomer.exe",
                                          L"E:\\A folder\\a-newcomer-with-a-much-longer-name.exe"};
// The devices where sessions start.
const wchar_t* const kSessionDevices[] = {L"render-1", L"render-2", L"capture-1"};
// The most sessions an input makes, so that the lists stay short.
constexpr std::size_t kMostSessions = 24;
const DWORD kStates[] = {
    DEVICE_STATE_ACTIVE, DEVICE_STATE_DISABLED, DEVICE_STATE_NOTPRESENT, DEVICE_STATE_UNPLUGGED, 0,
    0xFFFFFFFF};

enum class Step {
    Init,
    InitEx,
    DeInit,
    GetMute,
    SetMute,
    GetVolumeLevel,
    SetVolumeLevel,
    StepUp,
    StepDown,
    Register,
    Unregister,
    DeviceChanged,
    OnDefaultDeviceChanged,
    OnDeviceRemoved,
    ChangeVolume,
    ReportDefault,
    ChangeDeviceState,
    Microphone,
    DeviceName,
    GetDefaultDeviceId,
    ListDevices,
    GetDeviceMute,
    SetDeviceMute,
    GetDeviceVolumeLevel,
    SetDeviceVolumeLevel,
    GetDeviceNameById,
    RegisterDevice,
    UnregisterDevice,
    RegisterDeviceChanges,
    UnregisterDeviceChanges,
    ComeOrGo,
    ReportDevice,
    ListApplications,
    GetApplicationMute,
    GetApplicationVolumeLevel,
    GetApplicationName,
    SetApplicationMute,
    SetApplicationVolumeLevel,
    RegisterApplications,
    UnregisterApplications,
    SessionEvent,
    InjectFault,
    kMaxValue = InjectFault,
};

[[noreturn]] void Finding(const std::string& what, int step) {
    std::fprintf(stderr, "ardune fuzzer: step %d: %s\n", step, what.c_str());
    std::abort();
}

class Run {
  public:
    Run(sim::Simulation& simulation, FuzzedDataProvider& input)
        : sim(simulation), data(input), model(simulation) {
        sim.Reset();
        sim.SetDelivery(sim::Delivery::Inline);
        // One thread raises every event, so a wait not satisfied at once never will be.
        sim.SetLongestWait(std::chrono::milliseconds(0));
        sim.AddDevice(L"render-1", eRender);
        sim.AddDevice(L"render-2", eRender);
        sim.AddDevice(L"capture-1", eCapture);
        sim.AddDevice(kComingAndGoing[0], kComingAndGoingFlows[0]);
        model.AddDevice(L"render-1", eRender);
        model.AddDevice(L"render-2", eRender);
        model.AddDevice(L"capture-1", eCapture);
        model.AddDevice(kComingAndGoing[0], kComingAndGoingFlows[0]);
        StartProcess(kChat, L"C:\\Program Files\\Chat\\chat.exe");
        StartProcess(kPlayer, L"C:\\Games\\player.exe");
        StartProcess(kOther, L"D:/Media/other.exe");
        StartProcess(kRecorder, L"recorder.exe");
        AddSession(L"render-1", kChat, AudioSessionStateActive, 0.55f, FALSE);
        AddSession(L"render-1", kPlayer, AudioSessionStateActive, 0.30f, TRUE);
        AddSession(L"render-1", kPlayer, AudioSessionStateInactive, 0.70f, FALSE);
        model.SessionAdded(sim.AddSystemSoundsSession(L"render-1"), L"render-1", 0);
        AddSession(L"render-2", kOther, AudioSessionStateActive, 0.20f, FALSE);
        AddSession(L"capture-1", kRecorder, AudioSessionStateActive, 1.0f, FALSE);
        for (const ERole role : {eConsole, eMultimedia, eCommunications}) {
            SwitchDefault(eRender, role, L"render-1", false);
            SwitchDefault(eCapture, role, L"capture-1", false);
        }
        windows[0] = nullptr;
        windows[1] = sim.CreateWindow();
        windows[2] = sim.CreateWindow();
        windows[3] = sim.CreateWindow();
        sim.DestroyWindow(windows[3]);                 // gone
        windows[4] = reinterpret_cast<HWND>(0x7FFF0);  // never made
        windows[5] = HostModel::BroadcastWindow();     // every top-level window, never the host's
        model.AddLiveWindow(windows[1]);
        model.AddLiveWindow(windows[2]);
    }

    void All() {
        for (int step = 0; data.remaining_bytes() > 0 && step < 200; ++step) {
            One(step);
        }
        sim.ClearFaults();
        Ardune_DeInit();
        model.DeInit();
        sim.WaitForNotifications();
        if (sim.OutstandingReferences() != 0) {
            Finding("references still held after the teardown", -1);
        }
        if (!sim.ComBalanced()) {
            Finding("COM not balanced after the teardown", -1);
        }
        if (sim.LiveIdStrings() != 0 || sim.LivePropertyValues() != 0) {
            Finding("ids from GetId or property values left after the teardown", -1);
        }
        // Only a fault in a teardown, or in a call that gives something back, may leave a
        // client or callback the platform kept, or a handle it would not close.
        if (!teardownFaulted && !releaseFaulted &&
            (sim.LiveAllocations() != 0 || sim.OpenEvents() != 0 || sim.OpenProcessHandles() != 0 ||
             sim.RegisteredSessionNotifications() != 0 || sim.RegisteredSessionEvents() != 0)) {
            Finding("objects, events, process handles or session callbacks left after the teardown",
                    -1);
        }
        if (sim.RegisteredWaits() != 0) {
            Finding("a wait on a process left after the teardown", -1);
        }
        CheckViolations(-1);
    }

  private:
    void One(int step) {
        const auto kind = data.ConsumeEnum<Step>();
        if (tracing) {
            std::fprintf(stderr, "step %d: %d\n", step, static_cast<int>(kind));
        }
        if (kind == Step::InjectFault) {
            ArmFault();
            return;
        }
        const int callsBefore = armed ? sim.CallCount(armed->name) : 0;
        const std::function<void()> tellModel = Perform(kind);
        // What the step gave the applications' work to do is done by now.
        sim.WaitForThreadPool();
        const bool faultStruck = armed && sim.CallCount(armed->name) > callsBefore;
        const bool struck = faultStruck || std::exchange(microphoneChanged, false);
        releaseFaulted = releaseFaulted || (faultStruck && GivesBack(armed->name));
        sim.ClearFaults();
        armed.reset();
        teardownFaulted = teardownFaulted || (struck && kind == Step::DeInit);
        model.BeginStep(struck);
        tellModel();
        model.CheckMessages();
        if (!model.Mismatch().empty()) {
            Finding(model.Mismatch(), step);
        }
        CheckViolations(step);
    }

    // The calls that give back what the platform would otherwise keep.
    static bool GivesBack(const std::string& call) {
        return call == "UnregisterAudioSessionNotification" ||
               call == "UnregisterSessionNotification" || call == "CloseHandle" ||
               call == "UnregisterEndpointNotificationCallback";
    }

    void ArmFault() {
        const auto& calls = ardune::testing::EveryPlatformCall();
        const auto& call = calls[data.ConsumeIntegralInRange<std::size_t>(0, calls.size() - 1)];
        // A wait that the platform would not unregister has its process handle closed under it,
        // and what its callback is given freed: the fault sweep shows it, and the fuzzer would
        // find only that.
        if (call.answers.empty() || std::string(call.name) == "UnregisterWaitEx") {
            return;
        }
        const auto& answer =
            call.answers[data.ConsumeIntegralInRange<std::size_t>(0, call.answers.size() - 1)];
        sim.ClearFaults();
        const int skip = data.ConsumeIntegralInRange(0, 1);
        const int times = data.ConsumeBool() ? 1 : -1;
        sim.Fail(call.name, answer.code, skip, times);
        if (tracing) {
            std::fprintf(stderr, "fault: %s %s skip %d times %d\n", call.name, answer.label, skip,
                         times);
        }
        armed = call;
    }

    HWND PickWindow() { return windows[data.ConsumeIntegralInRange(0, 5)]; }
    DWORD PickProcessId() { return kProcessIds[data.ConsumeIntegralInRange(0, 6)]; }

    void StartProcess(DWORD processId, const std::wstring& imagePath) {
        sim.AddProcess(processId, imagePath);
        model.AddProcess(processId, imagePath);
    }

    // A session of the world at the start, before the library is initialised.
    void AddSession(const wchar_t* deviceId, DWORD processId, AudioSessionState state, float volume,
                    BOOL mute) {
        model.SessionAdded(sim.AddSession(deviceId, processId, state, volume, mute), deviceId,
                           processId);
    }

    // What holds of every answer, whatever the model knows: 1 or 0, and a reason that agrees.
    static void ExpectAnswer(int result, const char* what) {
        ExpectAgreement(result, Ardune_GetLastResult(), what);
    }

    static void ExpectAgreement(int result, int reason, const char* what) {
        if (result != 0 && result != 1) {
            Finding(std::string(what) + " gave neither 0 nor 1", -1);
        }
        if ((result == 1) != (reason == 0)) {
            Finding(std::string(what) + ": the last result does not agree with the answer", -1);
        }
    }

    // A host's place for a text, filled with '#' before the call: after it, a text that fits with
    // its NUL, or nothing written at all, and never anything beyond the capacity.
    class TextPlace {
      public:
        TextPlace() { std::fill(std::begin(text), std::end(text), L'#'); }
        wchar_t* Data() { return text; }

        // The text written, checked as above.
        std::wstring Checked(int result, unsigned int capacity, const char* what) const {
            const auto end = std::begin(text) + capacity;
            if (std::any_of(end, std::end(text), [](wchar_t c) { return c != L'#'; })) {
                Finding(std::string(what) + " wrote beyond the capacity", -1);
            }
            if (result == 0) {
                if (std::any_of(std::begin(text), end, [](wchar_t c) { return c != L'#'; })) {
                    Finding(std::string(what) + " wrote a text it refused", -1);
                }
                return {};
            }
            const auto nul = std::find(std::begin(text), end, L'\0');
            if (nul == end) {
                Finding(std::string(what) + " wrote no NUL within the capacity", -1);
            }
            return std::wstring(std::begin(text), nul);
        }

      private:
        wchar_t text[ARDUNE_DEVICE_NAME_CAPACITY + 4];
    };

    // Room for every name and id, or a little, around the lengths of the ids.
    unsigned int PickCapacity() {
        return data.ConsumeBool() ? data.ConsumeIntegralInRange(0u, 12u)
                                  : ARDUNE_DEVICE_NAME_CAPACITY;
    }

    // A place that is given most of the time.
    bool PickPlace() { return data.ConsumeIntegralInRange(0, 7) != 0; }

    // One of the microphone's exports. Its registrations name no window, so that nothing is
    // posted that the model would not expect; what is checked is what holds of any answer.
    void TakeMicrophoneStep() {
        const int kind = data.ConsumeIntegralInRange(0, 5);
        // The output may be on the microphone's device too (a report may name a capture device as
        // the render default): the model does not follow a change made through the microphone,
        // so after one it no longer predicts the output's messages, as after a fault.
        microphoneChanged = kind == 1 || kind == 3;
        if (tracing) {
            std::fprintf(stderr, "microphone step %d\n", kind);
        }
        switch (kind) {
            case 0: {
                int mute = -7;
                const bool place = data.ConsumeBool();
                const int result = Ardune_GetMicrophoneMute(place ? &mute : nullptr);
                ExpectAnswer(result, "GetMicrophoneMute");
                if ((result == 1 && mute != 0 && mute != 1) || (result == 0 && mute != -7)) {
                    Finding("GetMicrophoneMute wrote " + std::to_string(mute), -1);
                }
                break;
            }
            case 1:
                ExpectAnswer(Ardune_SetMicrophoneMute(data.ConsumeIntegralInRange(-1, 2)),
                             "SetMicrophoneMute");
                break;
            case 2: {
                unsigned int level = 777;
                const bool place = data.ConsumeBool();
                const int result = Ardune_GetMicrophoneVolumeLevel(place ? &level : nullptr);
                ExpectAnswer(result, "GetMicrophoneVolumeLevel");
                if ((result == 1 && level > 100) || (result == 0 && level != 777)) {
                    Finding("GetMicrophoneVolumeLevel wrote " + std::to_string(level), -1);
                }
                break;
            }
            case 3: {
                const unsigned int level = data.ConsumeIntegralInRange(0u, 102u);
                const int result = Ardune_SetMicrophoneVolumeLevel(level);
                ExpectAnswer(result, "SetMicrophoneVolumeLevel");
                if (level > 100 && result != 0) {
                    Finding("SetMicrophoneVolumeLevel took a level above 100", -1);
                }
                break;
            }
            case 4:
                ExpectAnswer(Ardune_RegisterMicrophone(nullptr, PickMessage()),
                             "RegisterMicrophone");
                break;
            default:
                ExpectAnswer(Ardune_UnregisterMicrophone(nullptr, PickMessage()),
                             "UnregisterMicrophone");
                break;
        }
    }

    // A name either fits, with its NUL, or is not written at all.
    void TakeDeviceNameStep() {
        wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY];
        std::fill(std::begin(name), std::end(name), L'#');
        const unsigned int capacity = data.ConsumeIntegralInRange(0u, ARDUNE_DEVICE_NAME_CAPACITY);
        const int result = Ardune_GetDeviceName(data.ConsumeBool() ? 1 : 0, name, capacity);
        ExpectAnswer(result, "GetDeviceName");
        const auto end = std::begin(name) + capacity;
        if (result == 1 && std::find(std::begin(name), end, L'\0') == end) {
            Finding("GetDeviceName wrote no NUL within the capacity", -1);
        }
        if (result == 0 &&
            std::any_of(std::begin(name), std::end(name), [](wchar_t c) { return c != L'#'; })) {
            Finding("GetDeviceName wrote a name it refused", -1);
        }
        if (std::any_of(end, std::end(name), [](wchar_t c) { return c != L'#'; })) {
            Finding("GetDeviceName wrote beyond the capacity", -1);
        }
    }
    UINT PickMessage() { return kMessages[data.ConsumeIntegralInRange(0, 3)]; }
    // A device id as the platform might report it as a default: known, unknown or none.
    const wchar_t* PickReportedId() {
        static const wchar_t* const ids[] = {L"render-1", L"render-2", L"capture-1", L"unknown",
                                             nullptr};
        return ids[data.ConsumeIntegralInRange(0, 4)];
    }
    // A device id as the platform might report any other change: also of the devices that come
    // and go, whether it has them or not.
    const wchar_t* PickAnyReportedId() {
        static const wchar_t* const ids[] = {L"render-1", L"render-2", L"capture-1", L"capture-2",
                                             L"headset",  L"unknown",  nullptr};
        return ids[data.ConsumeIntegralInRange(0, 6)];
    }
    // A device id as a host might give it: of every device, of none (unknown, empty, in other
    // letters, longer than any), or null.
    const wchar_t* PickHostId() {
        static const std::wstring tooLong(300, L'x');
        static const wchar_t* const ids[] = {
            L"render-1", L"render-2", L"capture-1", L"capture-2",    L"headset",
            L"unknown",  L"",         L"Render-1",  tooLong.c_str(), nullptr};
        return ids[data.ConsumeIntegralInRange(0, 9)];
    }

    // One of the functions of every device by its id; its effects and answer go to the model.
    std::function<void()> TakeDeviceStep(Step kind) {
        switch (kind) {
            case Step::GetDefaultDeviceId: {
                const int microphone = data.ConsumeBool() ? data.ConsumeIntegralInRange(1, 2) : 0;
                const bool place = PickPlace();
                const unsigned int capacity = PickCapacity();
                TextPlace id;
                const int result =
                    Ardune_GetDefaultDeviceId(microphone, place ? id.Data() : nullptr, capacity);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "GetDefaultDeviceId");
                const std::wstring written = id.Checked(result, capacity, "GetDefaultDeviceId");
                return [=] {
                    model.GetDefaultDeviceId(result, reason, microphone, place, capacity, written);
                };
            }
            case Step::ListDevices: {
                const int microphone = data.ConsumeBool() ? 1 : 0;
                // Mostly both places, sometimes no list (to ask the size) or no place for it.
                const int shape = data.ConsumeIntegralInRange(0, 7);
                const bool idsGiven = shape != 0;
                const bool neededGiven = shape != 1;
                const unsigned int capacity = idsGiven ? data.ConsumeIntegralInRange(0u, 40u)
                                                       : (data.ConsumeBool() ? 0u : 5u);
                std::vector<wchar_t> ids(48, L'#');
                unsigned int needed = 777;
                const int result = Ardune_ListDevices(microphone, idsGiven ? ids.data() : nullptr,
                                                      capacity, neededGiven ? &needed : nullptr);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "ListDevices");
                return [=] {
                    model.ListDevices(result, reason, microphone, idsGiven, capacity, neededGiven,
                                      needed, ids);
                };
            }
            case Step::GetDeviceMute: {
                const wchar_t* id = PickHostId();
                const bool place = PickPlace();
                int mute = -7;
                const int result = Ardune_GetDeviceMute(id, place ? &mute : nullptr);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "GetDeviceMute");
                return [=] { model.GetDeviceMute(result, reason, id, place, mute); };
            }
            case Step::SetDeviceMute: {
                static const int values[] = {0, 1, 2, -1};
                const wchar_t* id = PickHostId();
                const int mute = values[data.ConsumeIntegralInRange(0, 3)];
                const std::optional<sim::EndpointState> before =
                    model.Exists(id) ? std::optional(sim.Endpoint(id)) : std::nullopt;
                const int result = Ardune_SetDeviceMute(id, mute);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "SetDeviceMute");
                return [=] { model.SetDeviceMute(result, reason, id, mute, before); };
            }
            case Step::GetDeviceVolumeLevel: {
                const wchar_t* id = PickHostId();
                const bool place = PickPlace();
                unsigned int level = 777;
                const int result = Ardune_GetDeviceVolumeLevel(id, place ? &level : nullptr);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "GetDeviceVolumeLevel");
                return [=] { model.GetDeviceVolumeLevel(result, reason, id, place, level); };
            }
            case Step::SetDeviceVolumeLevel: {
                static const unsigned int levels[] = {0, 100, 101, 0xFFFFFFFF};
                const wchar_t* id = PickHostId();
                const unsigned int level = data.ConsumeBool()
                                               ? levels[data.ConsumeIntegralInRange(0, 3)]
                                               : data.ConsumeIntegralInRange(0u, 100u);
                const int result = Ardune_SetDeviceVolumeLevel(id, level);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "SetDeviceVolumeLevel");
                return [=] { model.SetDeviceVolumeLevel(result, reason, id, level); };
            }
            case Step::GetDeviceNameById: {
                const wchar_t* id = PickHostId();
                const bool place = PickPlace();
                const unsigned int capacity = PickCapacity();
                TextPlace name;
                const int result =
                    Ardune_GetDeviceNameById(id, place ? name.Data() : nullptr, capacity);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "GetDeviceNameById");
                const std::wstring written = name.Checked(result, capacity, "GetDeviceNameById");
                return
                    [=] { model.GetDeviceNameById(result, reason, id, place, capacity, written); };
            }
            case Step::RegisterDevice:
            case Step::UnregisterDevice: {
                const wchar_t* id = PickHostId();
                const HWND window = PickWindow();
                const UINT message = PickMessage();
                const bool registers = kind == Step::RegisterDevice;
                const int result = registers ? Ardune_RegisterDevice(id, window, message)
                                             : Ardune_UnregisterDevice(id, window, message);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, registers ? "RegisterDevice" : "UnregisterDevice");
                return [=] {
                    if (registers) {
                        model.RegisterDevice(result, reason, id, window, message);
                    } else {
                        model.UnregisterDevice(result, reason, id, window, message);
                    }
                };
            }
            case Step::RegisterDeviceChanges:
            case Step::UnregisterDeviceChanges: {
                const HWND window = PickWindow();
                const UINT message = PickMessage();
                const bool registers = kind == Step::RegisterDeviceChanges;
                const int result = registers ? Ardune_RegisterDeviceChanges(window, message)
                                             : Ardune_UnregisterDeviceChanges(window, message);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason,
                                registers ? "RegisterDeviceChanges" : "UnregisterDeviceChanges");
                return [=] {
                    if (registers) {
                        model.RegisterDeviceChanges(result, reason, window, message);
                    } else {
                        model.UnregisterDeviceChanges(result, reason, window, message);
                    }
                };
            }
            default:
                return [] {};
        }
    }

    // One of the functions of every application; its effects and answer go to the model.
    std::function<void()> TakeApplicationStep(Step kind) {
        switch (kind) {
            case Step::ListApplications: {
                // Mostly both places, sometimes no list (to ask the number) or no place for it.
                const int shape = data.ConsumeIntegralInRange(0, 7);
                const bool idsGiven = shape != 0;
                const bool countGiven = shape != 1;
                const unsigned int capacity =
                    idsGiven ? data.ConsumeIntegralInRange(0u, 6u) : (data.ConsumeBool() ? 0u : 3u);
                std::vector<unsigned int> ids(8, 777);
                unsigned int count = 777;
                const int result = Ardune_ListApplications(idsGiven ? ids.data() : nullptr,
                                                           capacity, countGiven ? &count : nullptr);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "ListApplications");
                return [=] {
                    model.ListApplications(result, reason, idsGiven, capacity, countGiven, count,
                                           ids);
                };
            }
            case Step::GetApplicationMute: {
                const DWORD processId = PickProcessId();
                const bool place = PickPlace();
                int mute = -7;
                const int result = Ardune_GetApplicationMute(processId, place ? &mute : nullptr);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "GetApplicationMute");
                return [=] { model.GetApplicationMute(result, reason, processId, place, mute); };
            }
            case Step::GetApplicationVolumeLevel: {
                const DWORD processId = PickProcessId();
                const bool place = PickPlace();
                unsigned int level = 777;
                const int result =
                    Ardune_GetApplicationVolumeLevel(processId, place ? &level : nullptr);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "GetApplicationVolumeLevel");
                return [=] {
                    model.GetApplicationVolumeLevel(result, reason, processId, place, level);
                };
            }
            case Step::GetApplicationName: {
                const DWORD processId = PickProcessId();
                const bool place = PickPlace();
                const unsigned int capacity = PickCapacity();
                TextPlace name;
                const int result =
                    Ardune_GetApplicationName(processId, place ? name.Data() : nullptr, capacity);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "GetApplicationName");
                const std::wstring written = name.Checked(result, capacity, "GetApplicationName");
                return [=] {
                    model.GetApplicationName(result, reason, processId, place, capacity, written);
                };
            }
            case Step::SetApplicationMute: {
                static const int values[] = {0, 1, 2, -1};
                const DWORD processId = PickProcessId();
                const int mute = values[data.ConsumeIntegralInRange(0, 3)];
                const std::vector<bool> before = model.FollowedMutes(processId);
                const int result = Ardune_SetApplicationMute(processId, mute);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "SetApplicationMute");
                return [=] { model.SetApplicationMute(result, reason, processId, mute, before); };
            }
            case Step::SetApplicationVolumeLevel: {
                static const unsigned int levels[] = {0, 100, 101, 0xFFFFFFFF};
                const DWORD processId = PickProcessId();
                const unsigned int level = data.ConsumeBool()
                                               ? levels[data.ConsumeIntegralInRange(0, 3)]
                                               : data.ConsumeIntegralInRange(0u, 100u);
                const int result = Ardune_SetApplicationVolumeLevel(processId, level);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason, "SetApplicationVolumeLevel");
                return [=] { model.SetApplicationVolumeLevel(result, reason, processId, level); };
            }
            case Step::RegisterApplications:
            case Step::UnregisterApplications: {
                const HWND window = PickWindow();
                const UINT volumeMessage = PickMessage();
                const UINT listMessage = PickMessage();
                const bool registers = kind == Step::RegisterApplications;
                const int result =
                    registers ? Ardune_RegisterApplications(window, volumeMessage, listMessage)
                              : Ardune_UnregisterApplications(window, volumeMessage, listMessage);
                const int reason = Ardune_GetLastResult();
                ExpectAgreement(result, reason,
                                registers ? "RegisterApplications" : "UnregisterApplications");
                return [=] {
                    if (registers) {
                        model.RegisterApplications(result, reason, window, volumeMessage,
                                                   listMessage);
                    } else {
                        model.UnregisterApplications(result, reason, window, volumeMessage,
                                                     listMessage);
                    }
                };
            }
            default:
                return [] {};
        }
    }

    // A session that has neither expired nor been disconnected, or none.
    std::optional<sim::SessionId> PickLiveSession() {
        std::vector<sim::SessionId> live;
        for (const auto& session : model.Sessions()) {
            if (!session.gone) {
                live.push_back(session.id);
            }
        }
        if (live.empty()) {
            return std::nullopt;
        }
        return live[data.ConsumeIntegralInRange<std::size_t>(0, live.size() - 1)];
    }

    // What happens to the sessions and processes: another program changes a session's volume, a
    // session goes idle or active, expires or is disconnected, a session starts (the newcomer's
    // process with its first), or a process ends.
    std::function<void()> SessionEvent() {
        switch (data.ConsumeIntegralInRange(0, 5)) {
            case 0: {
                const auto& sessions = model.Sessions();
                const sim::SessionId id =
                    sessions[data.ConsumeIntegralInRange<std::size_t>(0, sessions.size() - 1)].id;
                const float volume = static_cast<float>(data.ConsumeIntegral<uint8_t>()) / 255.0f;
                sim.ChangeSessionVolume(id, volume, data.ConsumeBool() ? TRUE : FALSE);
                return [=] { model.SessionVolumeChanged(id); };
            }
            case 1: {
                const AudioSessionState state =
                    data.ConsumeBool() ? AudioSessionStateActive : AudioSessionStateInactive;
                if (const std::optional<sim::SessionId> id = PickLiveSession()) {
                    sim.ChangeSessionState(*id, state);
                }
                return [] {};
            }
            case 2:
            case 3: {
                const bool expires = data.ConsumeBool();
                const std::optional<sim::SessionId> id = PickLiveSession();
                if (!id) {
                    return [] {};
                }
                if (expires) {
                    sim.ChangeSessionState(*id, AudioSessionStateExpired);
                } else {
                    sim.DisconnectSession(*id, DisconnectReasonDeviceRemoval);
                }
                return [this, id] { model.SessionEnded(*id); };
            }
            case 4: {
                const wchar_t* deviceId = kSessionDevices[data.ConsumeIntegralInRange(0, 2)];
                const DWORD processId = kProcessesWithSessions[data.ConsumeIntegralInRange(0, 4)];
                const AudioSessionState state =
                    data.ConsumeBool() ? AudioSessionStateActive : AudioSessionStateInactive;
                const float volume = static_cast<float>(data.ConsumeIntegral<uint8_t>()) / 255.0f;
                const BOOL mute = data.ConsumeBool() ? TRUE : FALSE;
                if (model.Sessions().size() >= kMostSessions) {
                    return [] {};
                }
                if (processId == kNewcomer && !model.Runs(kNewcomer)) {
                    StartProcess(kNewcomer, kNewcomerImages[newcomerStarts++ % 2]);
                }
                const sim::SessionId id = sim.AddSession(deviceId, processId, state, volume, mute);
                return [=] { model.SessionAdded(id, deviceId, processId); };
            }
            default: {
                const DWORD processId = kProcessesWithSessions[data.ConsumeIntegralInRange(0, 4)];
                if (!model.Runs(processId)) {
                    return [] {};
                }
                EndProcess(processId);
                return [=] { model.ProcessEnded(processId); };
            }
        }
    }

    // The process ends; the platform's wait tells of it on threads of its own, which the library
    // hears as it lets go of the process's watch. Where the model is not sure that it watches,
    // a short wait will do: what comes later is checked as any message after a fault.
    void EndProcess(DWORD processId) {
        const std::optional<bool> heard = model.HearsEndOf(processId);
        const int unregistered = sim.CallCount("UnregisterWaitEx");
        sim.EndProcess(processId);
        if (heard == false) {
            return;
        }
        const auto deadline =
            std::chrono::steady_clock::now() +
            (heard ? std::chrono::milliseconds(500) : std::chrono::milliseconds(20));
        while (sim.CallCount("UnregisterWaitEx") == unregistered &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // A device that comes and goes: the platform forgets it, or has it again, active, and reports
    // it as removed or added, or as a state.
    std::function<void()> ComeOrGo() {
        const int which = data.ConsumeIntegralInRange(0, 1);
        const wchar_t* id = kComingAndGoing[which];
        const bool asState = data.ConsumeBool();
        if (model.Exists(id)) {
            sim.RemoveDevice(id);
            model.ForgetDevice(id);
            if (asState) {
                sim.ReportDeviceState(id, DEVICE_STATE_NOTPRESENT);
                return [=] { model.DeviceStateChanged(id, DEVICE_STATE_NOTPRESENT); };
            }
            sim.ReportDeviceRemoved(id);
            return [=] { model.DeviceRemoved(id); };
        }
        sim.AddDevice(id, kComingAndGoingFlows[which]);
        model.AddDevice(id, kComingAndGoingFlows[which]);
        if (asState) {
            sim.ReportDeviceState(id, DEVICE_STATE_ACTIVE);
            return [=] { model.DeviceStateChanged(id, DEVICE_STATE_ACTIVE); };
        }
        sim.ReportDeviceAdded(id);
        return [=] { model.DeviceAdded(id); };
    }

    // A report of a device added, removed or renamed, without any other change, or of another
    // property; a device that the platform has may also be renamed.
    std::function<void()> ReportDevice() {
        static const std::wstring longest(ARDUNE_DEVICE_NAME_CAPACITY - 1, L'n');
        static const wchar_t* const names[] = {
            L"Speakers (renamed)", L"Haut-parleurs \u00e9t\u00e9 \u03a9", longest.c_str()};
        const wchar_t* id = PickAnyReportedId();
        switch (data.ConsumeIntegralInRange(0, 3)) {
            case 0:
                sim.ReportDeviceAdded(id);
                return [=] { model.DeviceAdded(id); };
            case 1:
                sim.ReportDeviceRemoved(id);
                return [=] { model.DeviceRemoved(id); };
            case 2:
                if (model.Exists(id)) {
                    const std::wstring name = names[data.ConsumeIntegralInRange(0, 2)];
                    sim.RenameDevice(id, name);
                    model.SetDeviceName(id, name);
                } else {
                    sim.ReportPropertyValueChanged(id, ardune::platform::kFriendlyNameKey);
                }
                return [=] { model.DeviceRenamed(id); };
            default: {
                const PROPERTYKEY other{ardune::platform::kFriendlyNameKey.fmtid, 2};
                if (data.ConsumeBool()) {
                    sim.ReportPropertyValueChanged(id, other);
                } else {
                    sim.ReportPropertyValueChanged(id);
                }
                return [] {};
            }
        }
    }

    // Takes the step on the library and the platform, and returns how to tell the model of it: the
    // model hears of a step once it is known whether an injected fault struck in it.
    std::function<void()> Perform(Step kind) {
        switch (kind) {
            case Step::Init: {
                const int result = Ardune_Init();
                return [this, result] { model.Init(result, std::nullopt); };
            }
            case Step::InitEx: {
                const HWND window = PickWindow();
                const UINT message = PickMessage();
                const int result = Ardune_InitEx(window, message, data.ConsumeIntegral<UINT>());
                return [=] { model.Init(result, std::make_pair(window, message)); };
            }
            case Step::DeInit:
                Ardune_DeInit();
                return [this] { model.DeInit(); };
            case Step::GetMute: {
                const bool place = data.ConsumeBool();
                int mute = -7;
                const int result = Ardune_GetMute(place ? &mute : nullptr);
                return [=] { model.GetMute(result, place, mute); };
            }
            case Step::SetMute: {
                static const int values[] = {0, 1, 2, -1};
                const int mute = values[data.ConsumeIntegralInRange(0, 3)];
                const sim::EndpointState before = model.ControlEndpoint();
                const int result = Ardune_SetMute(mute);
                return [=] { model.SetMute(result, mute, before); };
            }
            case Step::GetVolumeLevel: {
                const bool place = data.ConsumeBool();
                unsigned int level = 777;
                const int result = Ardune_GetVolumeLevel(place ? &level : nullptr);
                return [=] { model.GetVolumeLevel(result, place, level); };
            }
            case Step::SetVolumeLevel: {
                static const unsigned int levels[] = {0, 100, 101, 0xFFFFFFFF};
                const unsigned int level = data.ConsumeBool()
                                               ? levels[data.ConsumeIntegralInRange(0, 3)]
                                               : data.ConsumeIntegralInRange(0u, 100u);
                const int result = Ardune_SetVolumeLevel(level);
                return [=] { model.SetVolumeLevel(result, level); };
            }
            case Step::StepUp:
            case Step::StepDown: {
                const sim::EndpointState before = model.ControlEndpoint();
                const int result = kind == Step::StepUp ? Ardune_VolumeLevelStepUp()
                                                        : Ardune_VolumeLevelStepDown();
                return [=] { model.Step(result, before); };
            }
            case Step::Register:
            case Step::Unregister: {
                const HWND window = PickWindow();
                const UINT message = PickMessage();
                if (kind == Step::Register) {
                    const int result = Ardune_Register(window, message);
                    return [=] { model.Register(result, window, message); };
                }
                const int result = Ardune_Unregister(window, message);
                return [=] { model.Unregister(result, window, message); };
            }
            case Step::Microphone:
                TakeMicrophoneStep();
                return [] {};
            case Step::DeviceName:
                TakeDeviceNameStep();
                return [] {};
            case Step::DeviceChanged: {
                const int result = Ardune_DeviceChanged();
                return [result] {
                    if (result != 1) {
                        Finding("Ardune_DeviceChanged did not answer 1", -1);
                    }
                };
            }
            case Step::OnDefaultDeviceChanged: {
                const int result = Ardune_OnDefaultDeviceChanged();
                return [=] { model.CompleteDefaultDeviceChange(result); };
            }
            case Step::OnDeviceRemoved: {
                const int result = Ardune_OnDeviceRemoved();
                return [=] { model.OnDeviceRemoved(result); };
            }
            case Step::ChangeVolume: {
                const wchar_t* id = PickAnyReportedId();
                const float scalar = static_cast<float>(data.ConsumeIntegral<uint8_t>()) / 255.0f;
                const BOOL mute = data.ConsumeBool() ? TRUE : FALSE;
                if (!model.Exists(id)) {
                    return [] {};
                }
                sim.ChangeVolume(id, scalar, mute);
                return [=] { model.VolumeChanged(id); };
            }
            case Step::ReportDefault: {
                const auto flow = data.ConsumeBool() ? eRender : eCapture;
                const auto role = static_cast<ERole>(data.ConsumeIntegralInRange(0, 2));
                const wchar_t* id = PickReportedId();
                const std::wstring given = id != nullptr ? id : L"";
                SwitchDefault(flow, role, given, true);
                return [=] { model.DefaultChanged(flow, role, id); };
            }
            case Step::ChangeDeviceState: {
                const wchar_t* id = PickAnyReportedId();
                const DWORD state = kStates[data.ConsumeIntegralInRange(0, 5)];
                if (model.Exists(id)) {
                    sim.ChangeDeviceState(id, state);
                    model.SetDeviceState(id, state);
                } else {
                    sim.ReportDeviceState(id, state);
                }
                return [=] { model.DeviceStateChanged(id, state); };
            }
            case Step::ComeOrGo:
                return ComeOrGo();
            case Step::ReportDevice:
                return ReportDevice();
            case Step::SessionEvent:
                return SessionEvent();
            case Step::ListApplications:
            case Step::GetApplicationMute:
            case Step::GetApplicationVolumeLevel:
            case Step::GetApplicationName:
            case Step::SetApplicationMute:
            case Step::SetApplicationVolumeLevel:
            case Step::RegisterApplications:
            case Step::UnregisterApplications:
                return TakeApplicationStep(kind);
            case Step::InjectFault:
                break;
            default:
                return TakeDeviceStep(kind);
        }
        return [] {};
    }

    // The default changes on the platform and, when told, is reported: a device that can be a
    // default is stored as the default, an unknown one or none only reported.
    void SwitchDefault(EDataFlow flow, ERole role, const std::wstring& id, bool report) {
        const bool known = std::find(std::begin(kKnownDevices), std::end(kKnownDevices), id) !=
                           std::end(kKnownDevices);
        if (known || id.empty()) {
            sim.SetDefault(flow, role, id);
            model.SetDefault(flow, role, id);
        }
        if (report) {
            sim.ReportDefaultChanged(flow, role, id.empty() ? nullptr : id.c_str());
        }
    }

    void CheckViolations(int step) {
        const std::vector<std::string> violations = sim.Violations();
        if (!violations.empty()) {
            Finding("the platform saw: " + violations.front(), step);
        }
    }

    sim::Simulation& sim;
    FuzzedDataProvider& data;
    HostModel model;
    HWND windows[6] = {};
    std::optional<ardune::testing::PlatformCall> armed;
    bool teardownFaulted = false;
    // Whether a fault struck a call that gives something back, which the platform then keeps.
    bool releaseFaulted = false;
    // How often the newcomer's process started.
    unsigned int newcomerStarts = 0;
    // Set by a microphone step that may have changed a device; see TakeMicrophoneStep.
    bool microphoneChanged = false;
    // ARDUNE_FUZZ_TRACE=1 prints each step, for reading a finding.
    const bool tracing = std::getenv("ARDUNE_FUZZ_TRACE") != nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    Run run(sim::Simulation::Instance(), data);
    run.All();
    return 0;
}
