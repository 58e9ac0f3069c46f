// The level and mute state as the tool reads and prints them.
#pragma once

#include <optional>
#include <string>

#include "Ardune.hpp"
#include "CommandLine.h"
#include "Outcome.h"
#include "VolumeText.h"

namespace ardune_tool {

// What a volume command works on: the default output or microphone, or one device by its id
// (ardune device DEVICE ...), which no default change moves.
struct VolumeTarget {
    Device device = Device::output;  // the default device's side, when there is no id
    std::wstring id;                 // empty for the default device

    bool byId() const { return !id.empty(); }
};

// Both halves from the library, or nothing when either read fails: the tool takes a failed read
// to mean that there is no such default device.
std::optional<VolumeState> ReadVolumeState(const ardune::Library& library,
                                           Device device = Device::output);
std::optional<VolumeState> ReadVolumeState(const ardune::Library& library,
                                           const VolumeTarget& target);

// Each is true when the device took the change.
bool SetLevel(const ardune::Library& library, const VolumeTarget& target, unsigned int level);
bool SetMuted(const ardune::Library& library, const VolumeTarget& target, bool muted);

// "no default output device" or "no default microphone".
const char* NoDeviceText(Device device);
// The same, or "the device cannot be read" for a device by its id.
const char* NoDeviceText(const VolumeTarget& target);

// The failure of the step that the last call into the library made, with the reason that the
// library gives for it: "no default output device (0x80070490: element not found)". Call it
// before any other call into the library, which would replace the reason.
Outcome FailedStep(const std::string& step);

// The state's description, or "no default output device" (or microphone) when there is no state.
std::string DescribeState(const std::optional<VolumeState>& state, Device device = Device::output);
std::string DescribeState(const std::optional<VolumeState>& state, const VolumeTarget& target);

}  // namespace ardune_tool
