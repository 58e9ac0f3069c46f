// How a command ended: the process's exit status and, for a failure, the one line that says why.
#pragma once

#include <string>
#include <utility>

namespace ardune_tool {

enum class ExitStatus : int { ok = 0, failure = 1, usageError = 2 };

struct Outcome {
    ExitStatus status = ExitStatus::ok;
    std::string message;  // empty when status is ok

    static Outcome Success() { return {}; }
    static Outcome Failure(std::string why) { return {ExitStatus::failure, std::move(why)}; }
    static Outcome UsageError(std::string why) { return {ExitStatus::usageError, std::move(why)}; }
};

// The failure texts that more than one command gives.
inline const char* const kCannotStartText = "cannot start the audio library";
inline const char* const kNoDeviceText = "no default output device";
inline const char* const kNoMicrophoneText = "no default microphone";
inline const char* const kRefusedText = "the audio device refused the change";
inline const char* const kUnreadableDeviceText = "the device cannot be read";
inline const char* const kCannotListText = "cannot list the devices";
inline const char* const kNoSessionsText = "the audio system offers no application sessions";
inline const char* const kCannotListApplicationsText = "cannot list the applications";
inline const char* const kCannotReadText = "cannot be read";
inline const char* const kRefusedChangeText = "refused the change";

}  // namespace ardune_tool
