// What the window test gives the end-to-end suite's fake audio system before the C example's
// window starts on it, and so what the probe expects the window to show: the default output's
// audio sessions, each of a real process (a copy of the suite's application helper, under the
// name given) at a level of its own, one muted, and the levels of the devices. All fixed, so that
// the screenshot is the same on every run.
#pragma once

namespace window_mixer {

struct SceneApplication {
    const wchar_t* fileName;
    unsigned level;
    bool muted;
};

// In the order in which the processes start, which is not the order of their names: the window
// sorts its rows by name.
inline constexpr SceneApplication kSceneApplications[] = {
    {L"player.exe", 80, false},
    {L"chat.exe", 45, true},
    {L"recorder.exe", 65, false},
};

// The default output and the default microphone.
inline constexpr unsigned kOutputLevel = 72;
inline constexpr unsigned kMicrophoneLevel = 60;
// The fake's other two outputs, which the list of outputs shows below the default.
inline constexpr unsigned kSecondOutputLevel = 40;
inline constexpr unsigned kThirdOutputLevel = 90;

}  // namespace window_mixer
