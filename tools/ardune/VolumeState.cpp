#include "VolumeState.h"

#include "Reason.h"

namespace ardune_tool {

std::optional<VolumeState> ReadVolumeState(const ardune::Library& library, Device device) {
    return library.state(device);
}

const char* NoDeviceText(Device device) {
    return device == Device::microphone ? kNoMicrophoneText : kNoDeviceText;
}

Outcome FailedStep(const std::string& step) {
    return Outcome::Failure(WithReason(step, ardune::LastResult()));
}

const char* MutedWord(bool muted) {
    return muted ? "yes" : "no";
}

std::string DescribeState(const VolumeState& state) {
    return "level " + std::to_string(state.level) + ", muted " + MutedWord(state.muted);
}

std::string DescribeState(const std::optional<VolumeState>& state, Device device) {
    return state ? DescribeState(*state) : NoDeviceText(device);
}

}  // namespace ardune_tool
