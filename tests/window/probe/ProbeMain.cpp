// The window test's probe: finds the example's window from another process, reads what it shows,
// clicks its buttons and checks the results. Each run does one step of the test, named on its
// command line. Exit status 0 when every check held, 1 when one failed, 2 for a wrong command
// line, 3 when no hand-off showed in time (the caller may switch the default output again).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "../mixer/MixerScene.h"
#include "ExampleWindow.h"
#include "volume_window_controls.h"

namespace {

using window_mixer::SceneApplication;
using window_probe::ExampleWindow;
using window_probe::ShownApplication;
using window_probe::ShownState;

constexpr DWORD kFindTimeoutMs = 30000;
constexpr int kNoHandOffYet = 3;

// Wine reads every level as 100.
const wchar_t* const kWineLevelText = L"100";
constexpr int kWineLevelBar = 100;
const wchar_t* const kRefused = L"The device refused the change";
const wchar_t* const kNoHandOffText = L"Following the default output device";
const wchar_t* const kHandOffPrefix = L"Default output changed (";
// Wine names both default endpoints after the server, until a default output is chosen in its
// settings: then the output is that sink, by the server's description of it.
const wchar_t* const kWineOutputName = L"Output: PulseAudio";
const wchar_t* const kWineChosenOutputName = L"Output: Null Output";
const wchar_t* const kWineMicrophoneName = L"Microphone: PulseAudio";
// The fake audio system's default devices, by the names that it gives them (FakeAudio.h).
const wchar_t* const kFakeOutputName = L"Output: Speakers (Fake Audio)";
const wchar_t* const kFakeMicrophoneName = L"Microphone: Microphone (F\u00E4ke Audio \u266A)";
// How long the mixer may take to show a change that it was told of, and how long it must then
// keep showing the scene: the fake reports every change once more, after the window has read it
// back.
constexpr DWORD kMixerTimeoutMs = 5000;
constexpr DWORD kSettleMs = 500;

int failures = 0;

std::string Narrow(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &narrow[0], size, nullptr, nullptr);
    narrow.resize(std::strlen(narrow.c_str()));
    return narrow;
}

void Fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
    ++failures;
}

void CheckText(const std::wstring& shown, const std::wstring& expected, const std::string& what) {
    if (shown != expected) {
        Fail(what + ": '" + Narrow(shown) + "', expected '" + Narrow(expected) + "'");
    }
}

void CheckFlag(bool shown, bool expected, const std::string& what) {
    if (shown != expected) {
        Fail(what + ": " + (shown ? "yes" : "no") + ", expected " + (expected ? "yes" : "no"));
    }
}

// The level that Wine reports, as number and bar, with the buttons ready to use.
void CheckWineLevel(const ShownState& shown, const std::string& when) {
    CheckText(shown.levelText, kWineLevelText, when + ", the level shown");
    if (shown.levelBar != kWineLevelBar) {
        Fail(when + ", the level bar: " + std::to_string(shown.levelBar) + ", expected " +
             std::to_string(kWineLevelBar));
    }
    CheckFlag(shown.buttonsEnabled, true, when + ", the buttons enabled");
}

void CheckMuteShown(const ShownState& shown, bool muted, const std::string& when) {
    CheckText(shown.muteText, muted ? L"Muted" : L"Not muted", when + ", the mute state shown");
    CheckFlag(shown.muteButtonPressed, muted, when + ", the Mute button pressed");
}

// The microphone as Wine's null source shows it: its name, the level 100, the given mute state.
void CheckWineMicrophone(const ShownState& shown, bool muted, const std::string& when) {
    const window_probe::ShownMicrophone& microphone = shown.microphone;
    CheckText(microphone.name, kWineMicrophoneName, when + ", the microphone's name");
    CheckText(microphone.levelText, kWineLevelText, when + ", the microphone's level shown");
    if (microphone.levelBar != kWineLevelBar) {
        Fail(when + ", the microphone's level bar: " + std::to_string(microphone.levelBar) +
             ", expected " + std::to_string(kWineLevelBar));
    }
    CheckText(microphone.muteText, muted ? L"Muted" : L"Not muted",
              when + ", the microphone's mute state shown");
    CheckFlag(microphone.muteButtonPressed, muted, when + ", the microphone's Mute button pressed");
    CheckFlag(microphone.muteButtonEnabled, true, when + ", the microphone's Mute button enabled");
}

ExampleWindow FindWindowOrFail() {
    const ExampleWindow window = ExampleWindow::Find(kFindTimeoutMs);
    if (!window.found()) {
        Fail("no example window showed its state within " + std::to_string(kFindTimeoutMs) + " ms");
    }
    return window;
}

struct ClickCase {
    const char* button;
    int controlId;
    bool mutedAfter;
    bool microphoneMutedAfter;
    const wchar_t* statusAfter;
};

// Wine keeps the mute state per process and sets it; it refuses every level change, and the
// window must say so while still showing the device's state. Each device's Mute button changes
// that device alone. The last clicks leave both muted, so that the hand-off can show states that
// are this process's own.
const ClickCase kClickCases[] = {
    {"Mute", ID_MUTE_BUTTON, true, false, L""},
    {"Mute", ID_MUTE_BUTTON, false, false, L""},
    {"Step up", ID_STEP_UP_BUTTON, false, false, kRefused},
    {"Step down", ID_STEP_DOWN_BUTTON, false, false, kRefused},
    {"the microphone's Mute", ID_MIC_MUTE_BUTTON, false, true, L""},
    {"the microphone's Mute", ID_MIC_MUTE_BUTTON, false, false, L""},
    {"the microphone's Mute", ID_MIC_MUTE_BUTTON, false, true, L""},
    {"Mute", ID_MUTE_BUTTON, true, true, L""},
};

void CheckControls() {
    const ExampleWindow window = FindWindowOrFail();
    if (!window.found()) {
        return;
    }
    const ShownState start = window.Read();
    CheckWineLevel(start, "at the start");
    CheckMuteShown(start, false, "at the start");
    CheckText(start.status, L"", "at the start, the status");
    CheckText(start.device, kNoHandOffText, "at the start, the default output line");
    CheckText(start.outputName, kWineOutputName, "at the start, the output's name");
    CheckWineMicrophone(start, false, "at the start");
    int step = 0;
    for (const ClickCase& click : kClickCases) {
        const std::string when =
            "after click " + std::to_string(++step) + " (" + click.button + ")";
        window.Click(click.controlId);
        const ShownState shown = window.Read();
        CheckWineLevel(shown, when);
        CheckMuteShown(shown, click.mutedAfter, when);
        CheckWineMicrophone(shown, click.microphoneMutedAfter, when);
        CheckText(shown.status, click.statusAfter, when + ", the status");
    }
}

bool ShowsHandOff(const ShownState& shown) {
    return shown.device.compare(0, std::wcslen(kHandOffPrefix), kHandOffPrefix) == 0;
}

// "Default output changed (N)", N from 1: a change that the library took over.
bool IsFollowedHandOff(const std::wstring& status) {
    const size_t prefix = std::wcslen(kHandOffPrefix);
    if (status.size() < prefix + 2 || status.back() != L')') {
        return false;
    }
    const std::wstring count = status.substr(prefix, status.size() - prefix - 1);
    return count.find_first_not_of(L"0123456789") == std::wstring::npos && count[0] != L'0';
}

void Describe(const ShownState& shown, const std::string& when) {
    std::printf("%s: level %s (bar %d), '%s', '%s', status '%s'\n", when.c_str(),
                Narrow(shown.levelText).c_str(), shown.levelBar, Narrow(shown.muteText).c_str(),
                Narrow(shown.device).c_str(), Narrow(shown.status).c_str());
    std::fflush(stdout);
}

// The default output has been switched: the window must show the hand-off, then the state of the
// new device, and its Mute button must work on that device. One click, so that a caller sees
// the state that the new device started with turned over.
int CheckHandOff(DWORD timeoutMs) {
    const ExampleWindow window = FindWindowOrFail();
    if (!window.found()) {
        return 1;
    }
    ShownState shown = window.Read();
    for (DWORD waited = 0; !ShowsHandOff(shown) && waited < timeoutMs; waited += 50) {
        Sleep(50);
        shown = window.Read();
    }
    if (!ShowsHandOff(shown)) {
        std::printf("no hand-off shown within %lu ms; the default output line is '%s'\n",
                    static_cast<unsigned long>(timeoutMs), Narrow(shown.device).c_str());
        return kNoHandOffYet;
    }
    Describe(shown, "after the hand-off");
    if (!IsFollowedHandOff(shown.device)) {
        Fail("the default output line: '" + Narrow(shown.device) + "', expected '" +
             Narrow(kHandOffPrefix) + "N)' with N from 1");
    }
    CheckWineLevel(shown, "after the hand-off");
    CheckText(shown.outputName, kWineChosenOutputName, "after the hand-off, the output's name");
    // A switch of the output leaves the microphone as the controls step left it: muted.
    CheckWineMicrophone(shown, true, "after the hand-off");
    const bool mutedAfterHandOff = shown.muteButtonPressed;
    CheckMuteShown(shown, mutedAfterHandOff, "after the hand-off");
    CheckText(shown.status, L"", "after the hand-off, the status");
    window.Click(ID_MUTE_BUTTON);
    const ShownState clicked = window.Read();
    Describe(clicked, "after the hand-off and a click on Mute");
    CheckWineLevel(clicked, "after the hand-off and a click on Mute");
    CheckMuteShown(clicked, !mutedAfterHandOff, "after the hand-off and a click on Mute");
    CheckText(clicked.status, L"", "after the hand-off and a click on Mute, the status");
    CheckWineMicrophone(clicked, true, "after the hand-off and a click on Mute");
    return failures == 0 ? 0 : 1;
}

// Without an audio server there is no output device and no microphone: the window says so and
// offers nothing to click.
void CheckNoDevice() {
    const ExampleWindow window = FindWindowOrFail();
    if (!window.found()) {
        return;
    }
    const ShownState shown = window.Read();
    CheckText(shown.levelText, L"-", "without a device, the level shown");
    CheckText(shown.muteText, L"", "without a device, the mute state shown");
    CheckText(shown.status, L"No audio output device", "without a device, the status");
    CheckText(shown.device, kNoHandOffText, "without a device, the default output line");
    if (shown.levelBar != 0) {
        Fail("without a device, the level bar: " + std::to_string(shown.levelBar) + ", expected 0");
    }
    CheckFlag(shown.buttonsEnabled, false, "without a device, the buttons enabled");
    CheckText(shown.outputName, L"Output: none", "without a device, the output's name");
    const window_probe::ShownMicrophone& microphone = shown.microphone;
    CheckText(microphone.name, L"Microphone: none", "without a device, the microphone's name");
    CheckText(microphone.levelText, L"-", "without a device, the microphone's level shown");
    CheckText(microphone.muteText, L"No microphone",
              "without a device, the microphone's mute state shown");
    if (microphone.levelBar != 0) {
        Fail("without a device, the microphone's level bar: " +
             std::to_string(microphone.levelBar) + ", expected 0");
    }
    CheckFlag(microphone.muteButtonEnabled, false,
              "without a device, the microphone's Mute button enabled");
}

// --- The mixer, on the fake audio system -------------------------------------------------------

std::string Describe(const ShownApplication& row) {
    return "'" + Narrow(row.name) + "' " + Narrow(row.levelText) + " (slider " +
           std::to_string(row.sliderPosition) + (row.muteButtonPressed ? "), muted" : ")") +
           (row.visible ? "" : ", hidden") +
           (row.sliderEnabled && row.muteButtonEnabled ? "" : ", disabled");
}

// The scene's applications as the window lists them: by name.
std::vector<SceneApplication> SceneByName() {
    std::vector<SceneApplication> rows(std::begin(window_mixer::kSceneApplications),
                                       std::end(window_mixer::kSceneApplications));
    std::sort(rows.begin(), rows.end(), [](const SceneApplication& a, const SceneApplication& b) {
        return lstrcmpiW(a.fileName, b.fileName) < 0;
    });
    return rows;
}

// What differs between the window's mixer and the rows expected, one line each; empty when
// nothing does. The rows beyond them must be hidden.
std::vector<std::string> MixerDifferences(const ShownState& shown,
                                          const std::vector<SceneApplication>& expected) {
    std::vector<std::string> differences;
    const std::wstring title = L"Applications (" + std::to_wstring(expected.size()) + L")";
    if (shown.applicationsTitle != title) {
        differences.push_back("the mixer's title: '" + Narrow(shown.applicationsTitle) +
                              "', expected '" + Narrow(title) + "'");
    }
    for (std::size_t row = 0; row < shown.applications.size(); ++row) {
        const ShownApplication& shownRow = shown.applications[row];
        ShownApplication wanted;
        if (row < expected.size()) {
            wanted.visible = wanted.sliderEnabled = wanted.muteButtonEnabled = true;
            wanted.name = expected[row].fileName;
            wanted.levelText = std::to_wstring(expected[row].level);
            wanted.sliderPosition = static_cast<int>(expected[row].level);
            wanted.muteButtonPressed = expected[row].muted;
        } else if (!shownRow.visible) {
            continue;
        }
        const std::string shownText = Describe(shownRow);
        const std::string wantedText = Describe(wanted);
        if (shownText != wantedText) {
            differences.push_back("the mixer's row " + std::to_string(row + 1) + ": " + shownText +
                                  ", expected " + wantedText);
        }
    }
    return differences;
}

// Waits until the mixer shows the rows, then for a while longer, and fails with every
// difference when it does not show them then.
void CheckMixerShows(const ExampleWindow& window, const std::vector<SceneApplication>& expected,
                     const std::string& when) {
    for (DWORD waited = 0;
         !MixerDifferences(window.Read(), expected).empty() && waited < kMixerTimeoutMs;
         waited += 50) {
        Sleep(50);
    }
    Sleep(kSettleMs);
    for (const std::string& difference : MixerDifferences(window.Read(), expected)) {
        Fail(when + ", " + difference);
    }
}

// The fake's default devices at the scene's levels, neither muted.
void CheckFakeDevices(const ShownState& shown) {
    CheckText(shown.outputName, kFakeOutputName, "the output's name");
    CheckText(shown.levelText, std::to_wstring(window_mixer::kOutputLevel), "the output's level");
    CheckMuteShown(shown, false, "the output");
    CheckText(shown.microphone.name, kFakeMicrophoneName, "the microphone's name");
    CheckText(shown.microphone.levelText, std::to_wstring(window_mixer::kMicrophoneLevel),
              "the microphone's level");
    CheckText(shown.microphone.muteText, L"Not muted", "the microphone's mute state");
    CheckText(shown.status, L"", "the status");
}

// The window on the fake audio system, whose default output has the scene's sessions: the mixer
// lists them by name with their levels and mute states.
void CheckMixer() {
    const ExampleWindow window = FindWindowOrFail();
    if (!window.found()) {
        return;
    }
    CheckFakeDevices(window.Read());
    CheckMixerShows(window, SceneByName(), "at the start");
}

// Each row's controls change their own application: the first muted one's Mute button unmutes it
// and mutes it again, and the first row's slider moves its level and back, the other rows staying
// as they were.
void CheckMixerControls() {
    const ExampleWindow window = FindWindowOrFail();
    if (!window.found()) {
        return;
    }
    std::vector<SceneApplication> rows = SceneByName();
    const auto muted = std::find_if(rows.begin(), rows.end(),
                                    [](const SceneApplication& row) { return row.muted; });
    if (muted != rows.end()) {
        const int row = static_cast<int>(muted - rows.begin());
        const std::string button = Narrow(muted->fileName) + "'s Mute";
        muted->muted = false;
        window.Click(ID_APPLICATION_MUTE_FIRST + row);
        CheckMixerShows(window, rows, "after a click on " + button);
        muted->muted = true;
        window.Click(ID_APPLICATION_MUTE_FIRST + row);
        CheckMixerShows(window, rows, "after a second click on " + button);
    }
    const unsigned sceneLevel = rows[0].level;
    const std::string slider = Narrow(rows[0].fileName) + "'s slider";
    rows[0].level = sceneLevel > 50 ? sceneLevel - 50 : sceneLevel + 50;
    window.MoveSlider(ID_APPLICATION_SLIDER_FIRST, static_cast<int>(rows[0].level));
    CheckMixerShows(window, rows, "after a move of " + slider);
    rows[0].level = sceneLevel;
    window.MoveSlider(ID_APPLICATION_SLIDER_FIRST, static_cast<int>(sceneLevel));
    CheckMixerShows(window, rows, "after a move of " + slider + " back");
    CheckText(window.Read().status, L"", "after the mixer's changes, the status");
}

bool PrintGeometry() {
    const ExampleWindow window = FindWindowOrFail();
    if (window.found()) {
        std::printf("%s\n", window.Geometry().c_str());
    }
    return window.found();
}

void CloseWindow() {
    const ExampleWindow window = FindWindowOrFail();
    if (window.found()) {
        window.Close();
    }
}

int Usage() {
    std::fprintf(stderr,
                 "usage: window_probe controls | hand-off MILLISECONDS | no-device | mixer | "
                 "mixer-controls | geometry | close\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string step = argc >= 2 ? argv[1] : "";
    if (step == "hand-off" && argc == 3) {
        return CheckHandOff(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    }
    if (argc != 2) {
        return Usage();
    }
    if (step == "controls") {
        CheckControls();
    } else if (step == "no-device") {
        CheckNoDevice();
    } else if (step == "mixer") {
        CheckMixer();
    } else if (step == "mixer-controls") {
        CheckMixerControls();
    } else if (step == "geometry") {
        PrintGeometry();
    } else if (step == "close") {
        CloseWindow();
    } else {
        return Usage();
    }
    return failures == 0 ? 0 : 1;
}
