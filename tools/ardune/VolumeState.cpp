/*
 * Reads and changes the volume of a VolumeTarget, and words the failures. A target without an id
 * goes through the library object with its side; one with an id goes to the C exports, where a
 * return of 1 means success. Failed reads come back as nullopt, which NoDeviceText and
 * DescribeState turn into text.
 */
#include "VolumeState.h"

#include "Reason.h"

namespace ardune_tool {

std::optional<VolumeState> ReadVolumeState(const ardune::Library& library, Device device) {
    return library.state(device);
}

// The level first, then the mute state, as the library's own state() does: LastResult() then
// tells why the first failed read failed.
std::optional<VolumeState> ReadVolumeState(const ardune::Library& library,
                                           const VolumeTarget& target) {
    if (!target.byId()) {
        return ReadVolumeState(library, target.device);
    }
    unsigned int level = 0;
    int muted = 0;
    // The || keeps that order: once the level read fails, the mute read is not made.
    if (Ardune_GetDeviceVolumeLevel(target.id.c_str(), &level) != 1 ||
        Ardune_GetDeviceMute(target.id.c_str(), &muted) != 1) {
        return std::nullopt;
    }
    return VolumeState{level, muted != 0};
}

bool SetLevel(const ardune::Library& library, const VolumeTarget& target, unsigned int level) {
    if (!target.byId()) {
        return library.setLevel(level, target.device);
    }
    return Ardune_SetDeviceVolumeLevel(target.id.c_str(), level) == 1;
}

bool SetMuted(const ardune::Library& library, const VolumeTarget& target, bool muted) {
    if (!target.byId()) {
        return library.setMuted(muted, target.device);
    }
    return Ardune_SetDeviceMute(target.id.c_str(), muted ? 1 : 0) == 1;
}

const char* NoDeviceText(Device device) {
    return device == Device::microphone ? kNoMicrophoneText : kNoDeviceText;
}

const char* NoDeviceText(const VolumeTarget& target) {
    // The id is tested first, since a target with an id may still hold the default side, output.
    return target.byId() ? kUnreadableDeviceText : NoDeviceText(target.device);
}

Outcome FailedStep(const std::string& step) {
    return Outcome::Failure(WithReason(step, ardune::LastResult()));
}

std::string DescribeState(const std::optional<VolumeState>& state, Device device) {
    // The dereference picks the overload for a plain VolumeState; passing the optional itself
    // would call this function again without end.
    return state ? DescribeState(*state) : NoDeviceText(device);
}

std::string DescribeState(const std::optional<VolumeState>& state, const VolumeTarget& target) {
    return state ? DescribeState(*state) : NoDeviceText(target);
}

}  // namespace ardune_tool
