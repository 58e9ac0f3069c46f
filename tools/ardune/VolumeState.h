// The level and mute state as the tool reads and prints them.
#ifndef ARDUNE_TOOL_VOLUMESTATE_H
#define ARDUNE_TOOL_VOLUMESTATE_H

#include <optional>
#include <string>

namespace ardune_tool {

struct VolumeState {
    unsigned int level = 0;  // 0 to 100
    bool muted = false;
};

// Both halves from the library, or nothing when either read fails: the tool takes a failed read
// to mean that there is no default output device.
std::optional<VolumeState> ReadVolumeState();

// "level 35, muted no"
std::string DescribeState(const VolumeState& state);

// "yes" or "no", as the descriptions write the mute state.
const char* MutedWord(bool muted);

// The state's description, or "no default output device" when there is no state.
std::string DescribeState(const std::optional<VolumeState>& state);

}  // namespace ardune_tool

#endif
