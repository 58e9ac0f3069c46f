// The library's lists of every active device, with their names: ardune devices, the device that
// ardune device DEVICE names, and what ardune watch devices compares. Each needs the library
// initialised.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Ardune.hpp"
#include "CommandLine.h"
#include "DeviceList.h"
#include "Outcome.h"
#include "VolumeState.h"

namespace ardune_tool {

// Every active device of the side, in the library's order; nothing when the library would not
// list them, with its reason in ardune::LastResult().
std::optional<std::vector<ListedDevice>> ReadDevices(Device side);

// The id of the default device that the library follows on the side; empty when there is none.
std::string DefaultDeviceId(Device side);

// What a command works on: the default device of its side, or the device that its DEVICE names.
// Without a target, the failure: a usage error when DEVICE names no device or several, or the
// library's failure to list them.
struct ChosenTarget {
    std::optional<VolumeTarget> target;
    Outcome failure;
};
ChosenTarget ChooseTarget(const Command& command);

// ardune devices [mic]: prints the side's devices, one a line (see DeviceLines).
Outcome RunDevicesCommand(const Command& command);

}  // namespace ardune_tool
