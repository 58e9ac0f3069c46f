// The fuzzer: each input is a sequence of host calls (every export, with valid and invalid
// arguments) and platform events (volume and mute changes, default-device reports for every flow
// and role, device-state changes with every state, faults injected into any listed call), run on
// the simulated platform with notifications delivered inline, so that one thread sees everything
// in order. After each step the library is compared with HostModel; at the end of the input the
// library is torn down and must have given everything back. Any difference aborts, which libFuzzer
// reports as a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Ardune.h"
#include "HostModel.h"
#include "PlatformCallList.h"
#include "platform/sim/Simulation.h"

namespace {

using ardune::fuzzing::HostModel;

const wchar_t* const kKnownDevices[] = {L"render-1", L"render-2", L"capture-1"};
const UINT kMessages[] = {0, 0x8001, 0x8101, 0xFFFFFFFF};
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
        for (const wchar_t* id : kKnownDevices) {
            model.SetDeviceState(id, DEVICE_STATE_ACTIVE);
        }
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
        // Only a fault in a teardown may leave a client the platform kept, or an event it would
        // not close.
        if (!teardownFaulted && (sim.LiveAllocations() != 0 || sim.OpenEvents() != 0)) {
            Finding("objects or events left after the teardown", -1);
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
        const bool struck = (armed && sim.CallCount(armed->name) > callsBefore) ||
                            std::exchange(microphoneChanged, false);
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

    void ArmFault() {
        const auto& calls = ardune::testing::EveryPlatformCall();
        const auto& call = calls[data.ConsumeIntegralInRange<std::size_t>(0, calls.size() - 1)];
        if (call.answers.empty()) {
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

    // What holds of every answer, whatever the model knows: 1 or 0, and a reason that agrees.
    static void ExpectAnswer(int result, const char* what) {
        if (result != 0 && result != 1) {
            Finding(std::string(what) + " gave neither 0 nor 1", -1);
        }
        if ((result == 1) != (Ardune_GetLastResult() == 0)) {
            Finding(std::string(what) + ": the last result does not agree with the answer", -1);
        }
    }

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
    const std::wstring PickDevice() { return kKnownDevices[data.ConsumeIntegralInRange(0, 2)]; }
    // A device id as the platform might report it: known, unknown or none.
    const wchar_t* PickReportedId() {
        static const wchar_t* const ids[] = {L"render-1", L"render-2", L"capture-1", L"unknown",
                                             nullptr};
        return ids[data.ConsumeIntegralInRange(0, 4)];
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
                const std::wstring id = PickDevice();
                const float scalar = static_cast<float>(data.ConsumeIntegral<uint8_t>()) / 255.0f;
                sim.ChangeVolume(id, scalar, data.ConsumeBool() ? TRUE : FALSE);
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
                const wchar_t* id = PickReportedId();
                const DWORD state = kStates[data.ConsumeIntegralInRange(0, 5)];
                if (id != nullptr && std::wstring(id) != L"unknown") {
                    sim.ChangeDeviceState(id, state);
                    model.SetDeviceState(id, state);
                } else {
                    sim.ReportDeviceState(id, state);
                }
                return [=] { model.DeviceStateChanged(state); };
            }
            case Step::InjectFault:
                break;
        }
        return [] {};
    }

    // The default changes on the platform and, when told, is reported: a known device is stored
    // as the default, an unknown one or none only reported.
    void SwitchDefault(EDataFlow flow, ERole role, const std::wstring& id, bool report) {
        const bool known = id == L"render-1" || id == L"render-2" || id == L"capture-1";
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
