// HostModel: what a host can observe of the library, predicted from the calls it made and the
// platform events it saw: each export's result, the values it reads and the messages posted, in
// order. The fuzzer runs the library and the model side by side and compares them after each step.
//
// After a step in which an injected fault struck, the model no longer knows the controller's state
// for sure (which device it holds, whether it is ready or hears the volume control) and, until the
// next initialisation, checks only what holds whatever the fault did: results of 0 or 1, the
// exports' own checks, and that every message goes to a registration or the target, well formed.
#pragma once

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
};

class HostModel {
  public:
    // The platform's broadcast handle, which posts would take to every top-level window.
    static HWND BroadcastWindow() { return reinterpret_cast<HWND>(static_cast<WPARAM>(0xFFFF)); }

    explicit HostModel(sim::Simulation& simulation) : sim(simulation) {}

    // The platform's defaults and device states, as the fuzzer sets them.
    void SetDefault(EDataFlow flow, ERole role, const std::wstring& id);
    void SetDeviceState(const std::wstring& id, DWORD state);
    // A window that posts reach; any other handle's posts fail.
    void AddLiveWindow(HWND window) { liveWindows.push_back(window); }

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

    // Platform events.
    void VolumeChanged(const std::wstring& id);
    void DefaultChanged(EDataFlow flow, ERole role, const wchar_t* id);
    void DeviceStateChanged(DWORD state);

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
    void Expect(bool holds, const std::string& what);
    void ExpectResult(int result, int expected, const char* what);
    bool Initialised() const { return initialised; }
    std::wstring DefaultRender() const;
    bool IsActive(const std::wstring& id) const;
    bool Exists(const wchar_t* id) const;
    bool IsLive(HWND window) const;
    void ReleaseEndpointVolume();
    void Activate();
    void FanOut(const std::wstring& deviceId);
    void Post(HWND window, UINT message, WPARAM wParam);

    sim::Simulation& sim;
    std::vector<HWND> liveWindows;
    std::wstring defaults[2][3];
    std::vector<std::pair<std::wstring, DWORD>> deviceStates;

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
    std::vector<std::pair<HWND, UINT>> registrations;

    std::vector<ExpectedMessage> predicted;
    std::size_t messagesSeen = 0;
    std::string mismatch;
};

}  // namespace ardune::fuzzing
