// The level and mute state as the tool reads and prints them.
#pragma once

#include <optional>
#include <string>

#include "Ardune.hpp"
#include "CommandLine.h"
#include "Outcome.h"

namespace ardune_tool {

using ardune::VolumeState;

// Both halves from the library, or nothing when either read fails: the tool takes a failed read
// to mean that there is no such default device.
std::optional<VolumeState> ReadVolumeState(const ardune::Library& library,
                                           Device device = Device::output);

// "no default output device" or "no default microphone".
const char* NoDeviceText(Device device);

// The failure of the step that the last call into the library made, with the reason that the
// library gives for it: "no default output device (0x80070490: element not found)". Call it
// before any other call into the library, which would replace the reason.
Outcome FailedStep(const std::string& step);

// "level 35, muted no"
std::string DescribeState(const VolumeState& state);

// "yes" or "no", as the descriptions write the mute state.
const char* MutedWord(bool muted);

// The state's description, or "no default output device" (or microphone) when there is no state.
std::string DescribeState(const std::optional<VolumeState>& state, Device device = Device::output);

}  // namespace ardune_tool
