#include "Watch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Applications.h"
#include "Ardune.hpp"
#include "ConsoleInterrupt.h"
#include "DeviceList.h"
#include "Devices.h"
#include "MessageWindow.h"
#include "Output.h"
#include "Reason.h"
#include "Utf8.h"
#include "VolumeState.h"

namespace ardune_tool {
namespace {

constexpr UINT kDefaultDeviceMessage = WM_APP + 1;
constexpr UINT kVolumeMessage = WM_APP + 2;
constexpr UINT kStopMessage = WM_APP + 3;
constexpr UINT kDeviceChangesMessage = WM_APP + 4;
constexpr UINT kApplicationVolumeMessage = WM_APP + 5;
constexpr UINT kApplicationListMessage = WM_APP + 6;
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

// The window's registration for the applications' two messages, removed again when the object
// goes.
class ApplicationsRegistration {
  public:
    ApplicationsRegistration(const ardune::Library& library, HWND window)
        : window_(window),
          registered_(static_cast<bool>(library) &&
                      Ardune_RegisterApplications(window, kApplicationVolumeMessage,
                                                  kApplicationListMessage) == 1) {}

    ~ApplicationsRegistration() {
        if (registered_) {
            Ardune_UnregisterApplications(window_, kApplicationVolumeMessage,
                                          kApplicationListMessage);
        }
    }

    ApplicationsRegistration(const ApplicationsRegistration&) = delete;
    ApplicationsRegistration& operator=(const ApplicationsRegistration&) = delete;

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

// The processes of the application that a watch follows, those that have a session on the
// default output now, in the library's order.
class WatchedApplication {
  public:
    WatchedApplication(ApplicationArgument argument, std::vector<ListedApplication> processes)
        : argument_(std::move(argument)), processes_(std::move(processes)) {}

    // "player.exe, 2 processes", then each process's state on a line of its own.
    void PrintProcesses(const std::string& event) const {
        PrintLine(event + "; " + ApplicationSummary(argument_, processes_));
        std::vector<ApplicationRow> rows;
        for (const ListedApplication& process : processes_) {
            rows.push_back({process, ReadApplicationState(process.processId)});
        }
        for (const std::string& line : ProcessStateLines(rows)) {
            PrintLine(line);
        }
    }

    void OnVolumeMessage(const MSG& message) const {
        const unsigned int processId = ProcessIdOf(message);
        if (Find(processId) != processes_.end()) {
            PrintLine(ProcessLine(processId, DescribeVolumeChange(message.wParam)));
        }
    }

    void OnListMessage(const MSG& message) {
        switch (message.wParam) {
            case ARDUNE_APPLICATION_ADDED:
                OnAdded(ProcessIdOf(message));
                break;
            case ARDUNE_APPLICATION_REMOVED:
                OnRemoved(ProcessIdOf(message));
                break;
            case ARDUNE_APPLICATIONS_CHANGED:
                OnNewDefaultOutput();
                break;
            default:
                break;
        }
    }

  private:
    using Processes = std::vector<ListedApplication>;

    static unsigned int ProcessIdOf(const MSG& message) {
        return static_cast<unsigned int>(message.lParam);
    }

    Processes::const_iterator Find(unsigned int processId) const {
        return std::find_if(processes_.begin(), processes_.end(),
                            [&](const ListedApplication& p) { return p.processId == processId; });
    }

    // One that the first list held already was announced before it, and is not told again.
    void OnAdded(unsigned int processId) {
        const ListedApplication process{processId, ApplicationName(processId)};
        if (Find(processId) != processes_.end() ||
            !NamesApplication(argument_, process, LowerCase)) {
            return;
        }
        processes_.push_back(process);
        const std::optional<VolumeState> state = ReadApplicationState(processId);
        PrintLine(
            ProcessLine(processId, "added; " + (state ? DescribeState(*state) : kCannotReadText)));
    }

    void OnRemoved(unsigned int processId) {
        const auto found = Find(processId);
        if (found != processes_.end()) {
            processes_.erase(found);
            PrintLine(ProcessLine(processId, "removed"));
        }
    }

    // The sessions are the new device's: the processes are read again, and none is kept when
    // they cannot be (the ones that come later are still told as they are added).
    void OnNewDefaultOutput() {
        const std::optional<std::vector<ListedApplication>> listed = ReadApplications();
        if (!listed) {
            const int result = ardune::LastResult();
            processes_.clear();
            PrintLine("default output changed; " + WithReason(ListFailureText(result), result));
            return;
        }
        processes_ = ChooseApplications(*listed, argument_, LowerCase).applications;
        PrintProcesses("default output changed");
    }

    ApplicationArgument argument_;
    Processes processes_;
};

Outcome WatchApplicationUntilStopped(const Command& command) {
    MessageWindow window;
    if (window.handle() == nullptr) {
        return Outcome::Failure("cannot create the window for the library's messages");
    }
    // No default-device message: the library follows a new default output by itself, and tells
    // the registration to list the applications again.
    const ardune::Library library(window.handle(), 0);
    if (!library) {
        return FailedStep(kCannotStartText);
    }
    const ApplicationsRegistration registration(library, window.handle());
    if (!registration) {
        return FailedStep("cannot register for application changes");
    }
    // Chosen once registered, so that no process comes between the list and the first message.
    ChosenApplications chosen = FindApplications(*command.application);
    if (chosen.applications.empty()) {
        return chosen.failure;
    }
    WatchedApplication watched(*command.application, std::move(chosen.applications));
    ConsoleInterrupt interrupt(window.handle(), kStopMessage);
    if (!StartStopTimer(window.handle(), command.watchSeconds)) {
        return Outcome::Failure("cannot start the timer for --for");
    }
    watched.PrintProcesses("watching");
    RunMessageLoop(window.handle(), [&](const MSG& message) {
        if (message.message == kApplicationVolumeMessage) {
            watched.OnVolumeMessage(message);
        } else if (message.message == kApplicationListMessage) {
            watched.OnListMessage(message);
        } else {
            return false;
        }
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

Outcome RunApplicationWatch(const Command& command) {
    return EndedInOrder(WatchApplicationUntilStopped(command));
}

}  // namespace ardune_tool
