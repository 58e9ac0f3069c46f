// Faults of the host's making in a real process: a window destroyed while the library still
// posts to it, and a teardown while Wine's notification thread is in the middle of a report. The
// library must neither crash nor hang, and must go on serving everything else.
#include <windows.h>

#include <string>
#include <vector>

#include "ArduneLibrary.h"
#include "Check.h"
#include "HostWindow.h"
#include "Scenarios.h"
#include "WineAudio.h"

namespace e2e {

namespace {

constexpr DWORD kWineWatchDelayMs = 1500;

void DestroyedTargetWindow() {
    ArduneLibrary library;
    CoInitialize(nullptr);
    const std::wstring other = AnotherRenderDevice();
    {
        HostWindow target;
        CheckEqual(library.InitEx(target.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
        CheckEqual(library.Register(target.Handle(), kVolumeMessage), 1, "Register");
        target.Destroy();
        Check(!IsWindow(target.Handle()), "the target window is gone");
    }
    Sleep(kWineWatchDelayMs);
    if (Check(!other.empty(), "Wine lists a second render device")) {
        Check(SetWineDefaultOutput(other), "writing Wine's DefaultOutput value");
    }
    // The message went to a window that is no more; the host completes the change all the same.
    int completed = 0;
    for (DWORD waited = 0; completed == 0 && waited < kArrivalTimeoutMs; waited += 3000) {
        completed = library.OnDefaultDeviceChanged();
    }
    CheckEqual(completed, 1, "OnDefaultDeviceChanged after the target window was destroyed");
    unsigned level = 0;
    CheckEqual(library.GetVolumeLevel(&level), 1, "GetVolumeLevel on the new device");
    CheckEqual(library.Unregister(nullptr, 0xFFFFFFFFu), 1, "Unregister everything");
    library.DeInit();
    ClearWineDefaultOutput();
    CoUninitialize();
}

// Each round switches Wine's default output and tears the library down a little later, so that
// the teardown meets Wine's thread before, inside and after its report; then initialises again.
void TeardownDuringDefaultChange() {
    constexpr int kRounds = 8;
    ArduneLibrary library;
    CoInitialize(nullptr);
    const std::vector<std::wstring> devices = ActiveRenderDeviceIds();
    if (!Check(devices.size() >= 2, "Wine lists two render devices")) {
        CoUninitialize();
        return;
    }
    HostWindow target([&library](const ReceivedMessage& message) {
        if (message.id == kDefaultDeviceMessage) {
            library.OnDefaultDeviceChanged();  // 0 or 1: the library may be gone by now
        }
    });
    CheckEqual(library.InitEx(target.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
    for (int round = 0; round < kRounds; ++round) {
        Sleep(kWineWatchDelayMs);
        SetWineDefaultOutput(devices[static_cast<std::size_t>(round) % 2]);
        Sleep(static_cast<DWORD>(round * 2));
        library.DeInit();
        CheckEqual(library.InitEx(target.Handle(), kDefaultDeviceMessage, 0), 1,
                   "InitEx after the teardown of round " + std::to_string(round));
    }
    unsigned level = 0;
    CheckEqual(library.GetVolumeLevel(&level), 1, "GetVolumeLevel after the rounds");
    library.DeInit();
    ClearWineDefaultOutput();
    Note("default-device messages seen: " + std::to_string(target.CountOf(kDefaultDeviceMessage)));
    CoUninitialize();
}

const Scenario kScenarios[] = {
    {"destroyed-target-window", &DestroyedTargetWindow},
    {"teardown-during-default-change", &TeardownDuringDefaultChange},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* ContainmentScenarios() {
    return kScenarios;
}

}  // namespace e2e
