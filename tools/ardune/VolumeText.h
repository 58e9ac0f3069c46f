// The level and mute state in words, as every command prints them. Plain C++, so that the native
// build tests what is made of it.
#pragma once

#include <string>

#include "Ardune.hpp"

namespace ardune_tool {

using ardune::VolumeState;

// "level 35, muted no"
std::string DescribeState(const VolumeState& state);

// "yes" or "no", as the descriptions write the mute state.
const char* MutedWord(bool muted);

}  // namespace ardune_tool
