#include "HostModel.h"

#include "Ardune.h"

#include <algorithm>
#include <sstream>

namespace ardune::fuzzing {

namespace {

constexpr UINT kEveryMessage = ARDUNE_ALL_MESSAGES;

unsigned int Percentage(float scalar) {
    return static_cast<unsigned int>(static_cast<double>(scalar) * 100.0 + 0.5);
}

WPARAM VolumeParameter(const sim::EndpointState& endpoint) {
    return MAKEWPARAM(static_cast<WORD>(Percentage(endpoint.scalar)),
                      static_cast<WORD>(endpoint.mute != FALSE ? 1 : 0));
}

}  // namespace

void HostModel::SetDefault(EDataFlow flow, ERole role, const std::wstring& id) {
    defaults[static_cast<int>(flow)][static_cast<int>(role)] = id;
}

void HostModel::SetDeviceState(const std::wstring& id, DWORD state) {
    for (auto& [known, current] : deviceStates) {
        if (known == id) {
            current = state;
            return;
        }
    }
    deviceStates.emplace_back(id, state);
}

std::wstring HostModel::DefaultRender() const {
    return defaults[eRender][eMultimedia];
}

bool HostModel::IsActive(const std::wstring& id) const {
    for (const auto& [known, state] : deviceStates) {
        if (known == id) {
            return state == DEVICE_STATE_ACTIVE;
        }
    }
    return false;
}

bool HostModel::Exists(const wchar_t* id) const {
    return id != nullptr && std::any_of(deviceStates.begin(), deviceStates.end(),
                                        [id](const auto& known) { return known.first == id; });
}

bool HostModel::IsLive(HWND window) const {
    return std::find(liveWindows.begin(), liveWindows.end(), window) != liveWindows.end();
}

void HostModel::Expect(bool holds, const std::string& what) {
    if (!holds && mismatch.empty()) {
        mismatch = what;
    }
}

void HostModel::ExpectResult(int result, int expected, const char* what) {
    Expect(result == 0 || result == 1, std::string(what) + " gave neither 0 nor 1");
    if (certain) {
        std::ostringstream text;
        text << what << " gave " << result << ", the model expected " << expected;
        Expect(result == expected, text.str());
    }
}

// --- Lifecycle ----------------------------------------------------------------------------------

void HostModel::Init(int result, const std::optional<std::pair<HWND, UINT>>& given) {
    if (initialised) {
        ExpectResult(result, 1, "Init when initialised");
        return;
    }
    if (result == 0) {
        Expect(!certain, "Init failed without a fault");
        return;
    }
    // A fresh controller: whatever a fault did before, the model knows it again, unless a fault
    // struck in this very step.
    certain = !faultInStep;
    initialised = true;
    target = given;
    eventSignalled = false;
    ready = false;
    device.reset();
    control.reset();
    callbackOn.reset();
    const std::wstring id = DefaultRender();
    if (!id.empty() && IsActive(id)) {
        device = id;
        Activate();
    }
}

void HostModel::DeInit() {
    initialised = false;
    target.reset();
    registrations.clear();
    ready = false;
    device.reset();
    control.reset();
    callbackOn.reset();
    certain = true;
}

// --- Volume operations --------------------------------------------------------------------------

void HostModel::GetMute(int result, bool place, int written) {
    if (!place || !initialised) {
        ExpectResult(result, 0, "GetMute without a place or library");
        Expect(result == 0, "GetMute answered without a place or library");
        return;
    }
    ExpectResult(result, ready ? 1 : 0, "GetMute");
    if (result == 1 && certain && control) {
        Expect(written == (sim.Endpoint(*control).mute != FALSE ? 1 : 0),
               "GetMute wrote another state");
    }
}

void HostModel::SetMute(int result, int mute, const sim::EndpointState& before) {
    if (!initialised) {
        Expect(result == 0, "SetMute answered without a library");
    }
    ExpectResult(result, initialised && ready ? 1 : 0, "SetMute");
    // The library passes any non-zero state as TRUE; the platform tells only of a change.
    if (result == 1 && certain && control && (mute != 0 ? TRUE : FALSE) != before.mute) {
        FanOut(*control);
    }
}

void HostModel::GetVolumeLevel(int result, bool place, unsigned int written) {
    if (!place || !initialised) {
        ExpectResult(result, 0, "GetVolumeLevel without a place or library");
        Expect(result == 0, "GetVolumeLevel answered without a place or library");
        return;
    }
    ExpectResult(result, ready ? 1 : 0, "GetVolumeLevel");
    Expect(result == 0 || written <= 100, "GetVolumeLevel wrote a level above 100");
    if (result == 1 && certain && control) {
        Expect(written == Percentage(sim.Endpoint(*control).scalar),
               "GetVolumeLevel wrote another level");
    }
}

void HostModel::SetVolumeLevel(int result, unsigned int level) {
    if (level > 100 || !initialised) {
        Expect(result == 0, "SetVolumeLevel answered above 100 or without a library");
    }
    ExpectResult(result, level <= 100 && initialised && ready ? 1 : 0, "SetVolumeLevel");
    if (result == 1 && certain && control) {
        FanOut(*control);
    }
}

void HostModel::Step(int result, const sim::EndpointState& before) {
    if (!initialised) {
        Expect(result == 0, "a step answered without a library");
    }
    ExpectResult(result, initialised && ready ? 1 : 0, "a step");
    if (result == 1 && certain && control && sim.Endpoint(*control).step != before.step) {
        FanOut(*control);
    }
}

// --- Registrations ------------------------------------------------------------------------------

void HostModel::Register(int result, HWND window, UINT message) {
    if (!initialised) {
        Expect(result == 0, "Register answered without a library");
    }
    ExpectResult(result, initialised ? 1 : 0, "Register");
    if (result == 1) {
        registrations.emplace_back(window, message);
    }
}

void HostModel::Unregister(int result, HWND window, UINT message) {
    if (!initialised) {
        Expect(result == 0, "Unregister answered without a library");
    }
    ExpectResult(result, initialised ? 1 : 0, "Unregister");
    if (result != 1) {
        return;
    }
    if (message == kEveryMessage) {
        registrations.clear();
        return;
    }
    registrations.erase(
        std::remove(registrations.begin(), registrations.end(), std::make_pair(window, message)),
        registrations.end());
}

// --- Device changes -----------------------------------------------------------------------------

void HostModel::ReleaseEndpointVolume() {
    ready = false;
    control.reset();
    callbackOn.reset();
}

void HostModel::Activate() {
    if (device && IsActive(*device)) {
        control = device;
        callbackOn = device;
        ready = true;
    }
}

void HostModel::CompleteDefaultDeviceChange(int result) {
    if (!initialised) {
        Expect(result == 0, "OnDefaultDeviceChanged answered without a library");
    }
    const bool takesOver = initialised && HandsOff() && eventSignalled;
    ExpectResult(result, takesOver ? 1 : 0, "OnDefaultDeviceChanged");
    if (result == 1 && certain) {
        eventSignalled = false;
        ReleaseEndpointVolume();
        Activate();
    }
}

void HostModel::OnDeviceRemoved(int result) {
    ExpectResult(result, initialised ? 1 : 0, "OnDeviceRemoved");
    Expect(initialised || result == 0, "OnDeviceRemoved answered without a library");
}

void HostModel::DefaultChanged(EDataFlow flow, ERole role, const wchar_t* id) {
    if (!initialised || !certain) {
        return;
    }
    if (flow == eRender && role == eMultimedia) {
        ready = false;
        device.reset();
        if (Exists(id)) {
            device = std::wstring(id);
        }
        if (HandsOff() && IsLive(target->first)) {
            Post(target->first, target->second, 0);
        } else {
            // Nobody is told, or the post to the host's window failed, so the library completes
            // the change itself.
            ReleaseEndpointVolume();
            Activate();
        }
    }
    if (HandsOff()) {
        eventSignalled = true;
    }
}

void HostModel::DeviceStateChanged(DWORD state) {
    if (!initialised || !certain ||
        (state != DEVICE_STATE_ACTIVE && state != DEVICE_STATE_NOTPRESENT)) {
        return;
    }
    ReleaseEndpointVolume();
    device.reset();
    const std::wstring id = DefaultRender();
    if (!id.empty() && IsActive(id)) {
        device = id;
        Activate();
        if (!ready) {
            device.reset();
        }
    }
}

// --- Messages -----------------------------------------------------------------------------------

void HostModel::VolumeChanged(const std::wstring& id) {
    if (initialised && certain) {
        FanOut(id);
    }
}

void HostModel::FanOut(const std::wstring& deviceId) {
    if (!callbackOn || *callbackOn != deviceId) {
        return;
    }
    const WPARAM parameter = VolumeParameter(sim.Endpoint(deviceId));
    for (const auto& [window, message] : registrations) {
        if (window != nullptr && message != 0) {
            Post(window, message, parameter);
        }
    }
}

void HostModel::Post(HWND window, UINT message, WPARAM wParam) {
    // A post to a window that is gone fails and leaves nothing; one without a window goes to the
    // posting thread's own queue.
    if (window == nullptr || IsLive(window)) {
        predicted.push_back(ExpectedMessage{window, message, wParam});
    }
}

void HostModel::CheckMessages() {
    const std::vector<sim::PostedMessage> all = sim.AllMessages();
    std::vector<sim::PostedMessage> fresh(all.begin() + static_cast<long>(messagesSeen), all.end());
    messagesSeen = all.size();
    for (const sim::PostedMessage& m : fresh) {
        Expect(m.lParam == 0, "a message with an LPARAM");
        const bool toTarget =
            target && m.window == target->first && m.message == target->second && m.wParam == 0;
        const bool toRegistration =
            std::find(registrations.begin(), registrations.end(),
                      std::make_pair(m.window, m.message)) != registrations.end() &&
            m.window != nullptr && m.message != 0 && LOWORD(m.wParam) <= 100 &&
            (static_cast<unsigned long long>(m.wParam) >> 32) == 0;
        Expect(toTarget || toRegistration, "a message to neither a registration nor the target");
    }
    if (certain) {
        bool same = fresh.size() == predicted.size();
        for (std::size_t i = 0; same && i < fresh.size(); ++i) {
            same = fresh[i].window == predicted[i].window &&
                   fresh[i].message == predicted[i].message &&
                   fresh[i].wParam == predicted[i].wParam;
        }
        std::ostringstream text;
        text << "posted " << fresh.size() << " messages, the model expected " << predicted.size();
        Expect(same, text.str());
    }
    predicted.clear();
}

}  // namespace ardune::fuzzing
