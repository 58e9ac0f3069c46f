/*
 * Puts a state into words: level 0 and not muted gives "level 0, muted no".
 */
#include "VolumeText.h"

namespace ardune_tool {

const char* MutedWord(bool muted) {
    return muted ? "yes" : "no";
}

std::string DescribeState(const VolumeState& state) {
    return "level " + std::to_string(state.level) + ", muted " + MutedWord(state.muted);
}

}  // namespace ardune_tool
