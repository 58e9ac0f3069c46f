// The C example's window on the end-to-end suite's fake audio system, for the window test: Wine's
// own audio offers no sessions, so the window's mixer shows applications only in a process that
// installs the fake first. This program is that process. It starts copies of the suite's
// application helper, installs the fake on its thread, gives the fake's default output a session
// of each helper and the devices their levels (MixerScene.h), and then runs the window, built into
// it from examples/c/volume_window.c under another name, on the same thread, where the library's
// CoCreateInstance finds the fake. Once the window is closed, the fake checks that the library
// gave back everything and broke none of the platform's rules: the exit status is 1 when it did
// not, or when the scene could not be made.
//
// The helpers are found in the app-helpers folder beside the program, as the suite's host finds
// them, and Ardune.dll beside it too.
#include <windows.h>

#include <memory>
#include <vector>

#include "../../e2e/host/AppProcess.h"
#include "../../e2e/host/Check.h"
#include "../../e2e/host/ComApartment.h"
#include "../../e2e/host/fake/FakeAudio.h"
#include "MixerScene.h"

// volume_window.c's WinMain, renamed when it is built into this program.
extern "C" int WINAPI VolumeWindowMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine,
                                       int showCommand);

namespace {

using e2e::AppProcess;
using e2e::Check;
using e2e::FakeAudio;
using window_mixer::kSceneApplications;

float Scalar(unsigned level) {
    return static_cast<float>(level) / 100.0f;
}

// The helpers, started in the scene's order; each ends when its object goes.
std::vector<std::unique_ptr<AppProcess>> StartApplications() {
    std::vector<std::unique_ptr<AppProcess>> started;
    for (const window_mixer::SceneApplication& application : kSceneApplications) {
        started.push_back(std::make_unique<AppProcess>(application.fileName));
    }
    return started;
}

bool AllStarted(const std::vector<std::unique_ptr<AppProcess>>& applications) {
    for (const std::unique_ptr<AppProcess>& application : applications) {
        if (!application->Started()) {
            return false;
        }
    }
    return true;
}

// The default output's sessions, with the system's sounds among them as on the platform (the
// library leaves that one out), and the devices' levels.
void SetTheScene(FakeAudio& audio, const std::vector<std::unique_ptr<AppProcess>>& applications) {
    audio.First().Sessions().AddSystemSoundsSession();
    for (std::size_t index = 0; index < applications.size(); ++index) {
        const window_mixer::SceneApplication& scene = kSceneApplications[index];
        audio.First().Sessions().AddSession(applications[index]->Id(), Scalar(scene.level),
                                            scene.muted);
    }
    audio.First().Volume().ChangeFromOutside(Scalar(window_mixer::kOutputLevel), false);
    audio.Second().Volume().ChangeFromOutside(Scalar(window_mixer::kSecondOutputLevel), false);
    audio.Third().Volume().ChangeFromOutside(Scalar(window_mixer::kThirdOutputLevel), true);
    audio.FirstMicrophone().Volume().ChangeFromOutside(Scalar(window_mixer::kMicrophoneLevel),
                                                       false);
    audio.WaitForReports();
}

}  // namespace

int main() {
    // Made before the fake and the library, so that the processes outlive both.
    const std::vector<std::unique_ptr<AppProcess>> applications = StartApplications();
    if (!Check(AllStarted(applications), "the application helpers started")) {
        return 1;
    }
    int status = 1;
    {
        const e2e::ComApartment com;
        FakeAudio audio;
        if (!audio.Installed()) {
            return 1;
        }
        SetTheScene(audio, applications);
        status =
            VolumeWindowMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
        // The window's teardown (Ardune_DeInit) has given back everything the library took.
        audio.CheckEverythingGivenBack();
    }
    for (const std::unique_ptr<AppProcess>& application : applications) {
        application->End();
    }
    return status == 0 && e2e::FailureCount() == 0 ? 0 : 1;
}
