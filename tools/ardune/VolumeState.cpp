#include "VolumeState.h"

#include "Ardune.h"
#include "Outcome.h"

namespace ardune_tool {

std::optional<VolumeState> ReadVolumeState() {
    unsigned int level = 0;
    int muted = 0;
    if (Ardune_GetVolumeLevel(&level) != 1 || Ardune_GetMute(&muted) != 1) {
        return std::nullopt;
    }
    return VolumeState{level, muted != 0};
}

const char* MutedWord(bool muted) {
    return muted ? "yes" : "no";
}

std::string DescribeState(const VolumeState& state) {
    return "level " + std::to_string(state.level) + ", muted " + MutedWord(state.muted);
}

std::string DescribeState(const std::optional<VolumeState>& state) {
    return state ? DescribeState(*state) : noDeviceText;
}

}  // namespace ardune_tool
