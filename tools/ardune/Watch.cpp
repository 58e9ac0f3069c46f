#include "Watch.h"

#include "Ardune.hpp"
#include "ConsoleInterrupt.h"
#include "MessageWindow.h"
#include "Output.h"
#include "VolumeState.h"

namespace ardune_tool {
namespace {

constexpr UINT kDefaultDeviceMessage = WM_APP + 1;
constexpr UINT kVolumeMessage = WM_APP + 2;
constexpr UINT kStopMessage = WM_APP + 3;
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

// Prints what the library posts until the stop message or the timer arrives.
void RunMessageLoop(const ardune::Library& library, HWND window) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == window && IsStopRequest(message)) {
            return;
        }
        if (message.hwnd == window && message.message == kVolumeMessage) {
            PrintLine(DescribeVolumeChange(message.wParam));
        } else if (message.hwnd == window && message.message == kDefaultDeviceMessage) {
            PrintLine(CompleteDefaultDeviceChange(library));
        } else {
            DispatchMessageW(&message);
        }
    }
}

// The output's watch hands a new default device off; the microphone follows a new one by
// itself and posts its state to the registration, so that watch asks for no default-device
// message.
unsigned int DefaultDeviceMessageFor(Device device) {
    return device == Device::microphone ? 0u : kDefaultDeviceMessage;
}

// Everything that watching holds is given back when this returns.
Outcome WatchUntilStopped(unsigned int seconds, Device device) {
    // Declared in the order of their lifetimes: the library is torn down, and with it every
    // registration, before the window that it posts to is destroyed.
    MessageWindow window;
    if (window.handle() == nullptr) {
        return Outcome::Failure("cannot create the window for the library's messages");
    }
    const ardune::Library library(window.handle(), DefaultDeviceMessageFor(device));
    if (!library) {
        return FailedStep(kCannotStartText);
    }
    // Removed with the library's teardown in any case; the object makes the order plain.
    const ardune::Registration registration(library, window.handle(), kVolumeMessage, device);
    if (!registration) {
        return FailedStep("cannot register for volume changes");
    }
    ConsoleInterrupt interrupt(window.handle(), kStopMessage);
    if (seconds > 0 && SetTimer(window.handle(), kStopTimer, seconds * 1000u, nullptr) == 0) {
        return Outcome::Failure("cannot start the timer for --for");
    }
    // Registration is done: a script that waits for this line misses no change made after it.
    PrintLine("watching; " + DescribeState(ReadVolumeState(library, device), device));
    RunMessageLoop(library, window.handle());
    return Outcome::Success();
}

}  // namespace

Outcome RunWatch(unsigned int seconds, Device device) {
    Outcome outcome = WatchUntilStopped(seconds, device);
    if (outcome.status == ExitStatus::ok) {
        PrintLine("stopped");  // the library is torn down: a script knows the end was orderly
    }
    return outcome;
}

}  // namespace ardune_tool
