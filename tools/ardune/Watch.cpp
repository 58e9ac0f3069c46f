#include "Watch.h"

#include "Ardune.h"
#include "AudioLibrary.h"
#include "ConsoleInterrupt.h"
#include "MessageWindow.h"
#include "Output.h"
#include "VolumeState.h"

namespace ardune_tool {
namespace {

constexpr UINT defaultDeviceMessage = WM_APP + 1;
constexpr UINT volumeMessage = WM_APP + 2;
constexpr UINT stopMessage = WM_APP + 3;
constexpr UINT_PTR stopTimer = 1;

// The library packs the level into the low word of WPARAM and the mute flag into the high word.
std::string DescribeVolumeChange(WPARAM packed) {
    const unsigned int level = static_cast<unsigned int>(packed & 0xFFFFu);
    const bool muted = ((packed >> 16) & 0xFFFFu) != 0;
    return "volume " + std::to_string(level) + ", muted " + MutedWord(muted);
}

// The library has already taken the new device on its own thread; this moves the volume
// functions and our registration over to it. It may wait up to 3 seconds for that first half.
std::string CompleteDefaultDeviceChange() {
    if (Ardune_OnDefaultDeviceChanged() != 1) {
        return "default device changed; not taken over";
    }
    return "default device changed; " + DescribeState(ReadVolumeState());
}

bool IsStopRequest(const MSG& message) {
    return message.message == stopMessage ||
           (message.message == WM_TIMER && message.wParam == stopTimer);
}

// Prints what the library posts until the stop message or the timer arrives.
void RunMessageLoop(HWND window) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == window && IsStopRequest(message)) {
            return;
        }
        if (message.hwnd == window && message.message == volumeMessage) {
            PrintLine(DescribeVolumeChange(message.wParam));
        } else if (message.hwnd == window && message.message == defaultDeviceMessage) {
            PrintLine(CompleteDefaultDeviceChange());
        } else {
            DispatchMessageW(&message);
        }
    }
}

// Everything that watching holds is given back when this returns.
Outcome WatchUntilStopped(unsigned int seconds) {
    // Declared in the order of their lifetimes: the library is torn down, and with it every
    // registration, before the window that it posts to is destroyed.
    MessageWindow window;
    if (window.handle() == nullptr) {
        return Outcome::Failure("cannot create the window for the library's messages");
    }
    AudioLibrary library(window.handle(), defaultDeviceMessage);
    if (!library.started()) {
        return Outcome::Failure(cannotStartText);
    }
    if (Ardune_Register(window.handle(), volumeMessage) != 1) {
        return Outcome::Failure("cannot register for volume changes");
    }
    ConsoleInterrupt interrupt(window.handle(), stopMessage);
    if (seconds > 0 && SetTimer(window.handle(), stopTimer, seconds * 1000u, nullptr) == 0) {
        return Outcome::Failure("cannot start the timer for --for");
    }
    // Registration is done: a script that waits for this line misses no change made after it.
    PrintLine("watching; " + DescribeState(ReadVolumeState()));
    RunMessageLoop(window.handle());
    return Outcome::Success();
}

}  // namespace

Outcome RunWatch(unsigned int seconds) {
    Outcome outcome = WatchUntilStopped(seconds);
    if (outcome.status == ExitStatus::ok) {
        PrintLine("stopped");  // the library is torn down: a script knows the end was orderly
    }
    return outcome;
}

}  // namespace ardune_tool
