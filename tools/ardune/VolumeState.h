// The level and mute state as the tool reads and prints them.
#pragma once

#include <optional>
#include <string>

#include "Ardune.hpp"

namespace ardune_tool {

using ardune::VolumeState;

// Both halves from the library, or nothing when either read fails: the tool takes a failed read
// to mean that there is no default output device.
std::optional<VolumeState> ReadVolumeState(const ardune::Library& library);

// "level 35, muted no"
std::string DescribeState(const VolumeState& state);

// "yes" or "no", as the descriptions write the mute state.
const char* MutedWord(bool muted);

// The state's description, or "no default output device" when there is no state.
std::string DescribeState(const std::optional<VolumeState>& state);
}  // namespace ardune_tool
