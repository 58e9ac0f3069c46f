#include "Watch.h"

#include <optional>
#include <string>
#include <vector>

#include "Ardune.hpp"
#include "ConsoleInterrupt.h"
#include "DeviceList.h"
#include "Devices.h"
#include "MessageWindow.h"
#include "Output.h"
#include "VolumeState.h"

namespace ardune_tool {
namespace {

constexpr UINT kDefaultDeviceMessage = WM_APP + 1;
constexpr UINT kVolumeMessage = WM_APP + 2;
constexpr UINT kStopMessage = WM_APP + 3;
constexpr UINT kDeviceChangesMessage = WM_APP + 4;
constexpr UINT_PTR kStopTimer = 1;

std::string DescribeVolumeChange(WPARAM packed) {
    const VolumeState state = ardune::DecodeVolumeMessage(packed);
    return "volume " + std::to_string(state.level) + ", muted " + MutedWord(state.muted);
}

// The library has already taken the new device on its own thread; this moves the volume
// functions and our registration over to it. It may wait up to 3 seconds for that first half.
std::string CompleteDefaultDeviceChange(const ardune::Library& library) {
    if (!library.completeDefaultDeviceChange()) {
        return "default device changed; not taken over";
    }
    return "default device changed; " + DescribeState(ReadVolumeState(library));
}

bool IsStopRequest(const MSG& message) {
    return message.message == kStopMessage ||
           (message.message == WM_TIMER && message.wParam == kStopTimer);
}

// Hands every message posted to the window to handle, which tells whether it was one of the
// library's, until the stop message or the timer arrives.
template <class Handle>
void RunMessageLoop(HWND window, Handle handle) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == window && IsStopRequest(message)) {
            return;
        }
        if (message.hwnd != window || !handle(message)) {
            DispatchMessageW(&message);
        }
    }
}

// --for's end, when there is one; false when the timer cannot start.
bool StartStopTimer(HWND window, unsigned int seconds) {
    return seconds == 0 || SetTimer(window, kStopTimer, seconds * 1000u, nullptr) != 0;
}

// The output's watch hands a new default device off; the microphone follows a new one by
// itself and posts its state to the registration, so that watch asks for no default-device
// message, and a device by its id follows no default at all.
unsigned int DefaultDeviceMessageFor(const Command& command) {
    const bool defaultOutput = command.device == Device::output && command.chosenDevice.empty();
    return defaultOutput ? kDefaultDeviceMessage : 0u;
}

// The watched device's registration for the volume message, removed again when the object goes:
// the default output's or microphone's, or that of one device by its id.
class VolumeRegistration {
  public:
    VolumeRegistration(const ardune::Library& library, HWND window, const VolumeTarget& target)
        : window_(window), id_(target.id) {
        if (target.byId()) {
            registered_ = static_cast<bool>(library) &&
                          Ardune_RegisterDevice(id_.c_str(), window, kVolumeMessage) == 1;
        } else {
            registered_ = static_cast<bool>(
                defaultDevice_.emplace(library, window, kVolumeMessage, target.device));
        }
    }

    ~VolumeRegistration() {
        if (registered_ && !id_.empty()) {
            Ardune_UnregisterDevice(id_.c_str(), window_, kVolumeMessage);
        }
    }

    VolumeRegistration(const VolumeRegistration&) = delete;
    VolumeRegistration& operator=(const VolumeRegistration&) = delete;

    explicit operator bool() const { return registered_; }

  private:
    HWND window_;
    std::wstring id_;
    std::optional<ardune::Registration> defaultDevice_;
    bool registered_ = false;
};

// The window's registration for the device-changes message, removed again when the object goes.
class DeviceChangesRegistration {
  public:
    DeviceChangesRegistration(const ardune::Library& library, HWND window)
        : window_(window),
          registered_(static_cast<bool>(library) &&
                      Ardune_RegisterDeviceChanges(window, kDeviceChangesMessage) == 1) {}

    ~DeviceChangesRegistration() {
        if (registered_) {
            Ardune_UnregisterDeviceChanges(window_, kDeviceChangesMessage);
        }
    }

    DeviceChangesRegistration(const DeviceChangesRegistration&) = delete;
    DeviceChangesRegistration& operator=(const DeviceChangesRegistration&) = delete;

    explicit operator bool() const { return registered_; }

  private:
    HWND window_;
    bool registered_;
};

// Everything that watching holds is given back when this returns.
Outcome WatchUntilStopped(const Command& command) {
    // Declared in the order of their lifetimes: the library is torn down, and with it every
    // registration, before the window that it posts to is destroyed.
    MessageWindow window;
    if (window.handle() == nullptr) {
        return Outcome::Failure("cannot create the window for the library's messages");
    }
    const ardune::Library library(window.handle(), DefaultDeviceMessageFor(command));
    if (!library) {
        return FailedStep(kCannotStartText);
    }
    const ChosenTarget chosen = ChooseTarget(command);
    if (!chosen.target) {
        return chosen.failure;
    }
    const VolumeTarget& target = *chosen.target;
    // Removed with the library's teardown in any case; the object makes the order plain.
    const VolumeRegistration registration(library, window.handle(), target);
    if (!registration) {
        return FailedStep("cannot register for volume changes");
    }
    ConsoleInterrupt interrupt(window.handle(), kStopMessage);
    if (!StartStopTimer(window.handle(), command.watchSeconds)) {
        return Outcome::Failure("cannot start the timer for --for");
    }
    // Registration is done: a script that waits for this line misses no change made after it.
    PrintLine("watching; " + DescribeState(ReadVolumeState(library, target), target));
    RunMessageLoop(window.handle(), [&](const MSG& message) {
        if (message.message == kVolumeMessage) {
            PrintLine(DescribeVolumeChange(message.wParam));
        } else if (message.message == kDefaultDeviceMessage) {
            PrintLine(CompleteDefaultDeviceChange(library));
        } else {
            return false;
        }
        return true;
    });
    return Outcome::Success();
}

// What the side looks like now; what was known of it when the library would not list it, so
// that a list that fails for a moment does not show every device removed.
SideSnapshot ReadSnapshot(Device side, const SideSnapshot& known) {
    SideSnapshot snapshot;
    std::optional<std::vector<ListedDevice>> devices = ReadDevices(side);
    snapshot.devices = devices ? std::move(*devices) : known.devices;
    snapshot.defaultId = DefaultDeviceId(side);
    return snapshot;
}

// The message names a side but no device: the lists, read again and compared with the last
// ones, tell which devices it is about.
void PrintDeviceChange(const MSG& message, SideSnapshot& outputs, SideSnapshot& microphones) {
    const Device side =
        message.lParam == ARDUNE_SIDE_MICROPHONE ? Device::microphone : Device::output;
    SideSnapshot& known = side == Device::microphone ? microphones : outputs;
    SideSnapshot now = ReadSnapshot(side, known);
    for (const std::string& line :
         DeviceChangeLines(static_cast<unsigned int>(message.wParam), side, known, now)) {
        PrintLine(line);
    }
    known = std::move(now);
}

Outcome WatchDevicesUntilStopped(unsigned int seconds) {
    MessageWindow window;
    if (window.handle() == nullptr) {
        return Outcome::Failure("cannot create the window for the library's messages");
    }
    const ardune::Library library(window.handle(), 0);
    if (!library) {
        return FailedStep(kCannotStartText);
    }
    const DeviceChangesRegistration registration(library, window.handle());
    if (!registration) {
        return FailedStep("cannot register for device changes");
    }
    // Read once registered, so that no change falls between the lists and the first message.
    SideSnapshot outputs;
    SideSnapshot microphones;
    for (const Device side : {Device::output, Device::microphone}) {
        std::optional<std::vector<ListedDevice>> devices = ReadDevices(side);
        if (!devices) {
            return FailedStep(kCannotListText);
        }
        SideSnapshot& snapshot = side == Device::microphone ? microphones : outputs;
        snapshot.devices = std::move(*devices);
        snapshot.defaultId = DefaultDeviceId(side);
    }
    ConsoleInterrupt interrupt(window.handle(), kStopMessage);
    if (!StartStopTimer(window.handle(), seconds)) {
        return Outcome::Failure("cannot start the timer for --for");
    }
    PrintLine("watching; " + DeviceCounts(outputs.devices.size(), microphones.devices.size()));
    RunMessageLoop(window.handle(), [&](const MSG& message) {
        if (message.message != kDeviceChangesMessage) {
            return false;
        }
        PrintDeviceChange(message, outputs, microphones);
        return true;
    });
    return Outcome::Success();
}

Outcome EndedInOrder(Outcome outcome) {
    if (outcome.status == ExitStatus::ok) {
        PrintLine("stopped");  // the library is torn down: a script knows the end was orderly
    }
    return outcome;
}

}  // namespace

Outcome RunWatch(const Command& command) {
    return EndedInOrder(WatchUntilStopped(command));
}

Outcome RunDeviceChangesWatch(unsigned int seconds) {
    return EndedInOrder(WatchDevicesUntilStopped(seconds));
}

}  // namespace ardune_tool
