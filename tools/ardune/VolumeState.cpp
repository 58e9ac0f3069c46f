#include "VolumeState.h"

#include "Outcome.h"

namespace ardune_tool {

std::optional<VolumeState> ReadVolumeState(const ardune::Library& library) {
    return library.state();
}

const char* MutedWord(bool muted) {
    return muted ? "yes" : "no";
}

std::string DescribeState(const VolumeState& state) {
    return "level " + std::to_string(state.level) + ", muted " + MutedWord(state.muted);
}

std::string DescribeState(const std::optional<VolumeState>& state) {
    return state ? DescribeState(*state) : kNoDeviceText;
}

}  // namespace ardune_tool
