// Every active device as the tool shows it and chooses among them: the lines of ardune devices,
// the device that ardune device DEVICE names, and the lines of ardune watch devices. Plain C++ on
// what the library listed, so that the native build tests it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Columns.h"
#include "CommandLine.h"
#include "VolumeText.h"

namespace ardune_tool {

// One active device of a side, its texts in UTF-8.
struct ListedDevice {
    Device side = Device::output;
    unsigned int position = 0;  // 1-based, in the order of the library's list of the side
    std::string id;
    std::string name;  // empty when the device would not tell
};

// The position as ardune device takes it: "2" for an output, "mic:2" for a microphone.
std::string PositionText(const ListedDevice& device);

// A line of ardune devices.
struct DeviceRow {
    ListedDevice device;
    bool isDefault = false;
    std::optional<VolumeState> state;  // nothing when it could not be read
};

// One line a device, in aligned columns two spaces apart: the mark of the default ('*', else a
// space), the position, the name, the level and mute state, and the id, last, since it never
// holds a space:
//   * 1  PulseAudio   level 100, muted no  {0.0.0.00000000}.{...}
//     2  Null Output  level 100, muted no  {0.0.0.00000000}.{...}
std::vector<std::string> DeviceLines(const std::vector<DeviceRow>& rows);

// What the argument of ardune device named, among every device of both sides.
enum class ChoiceKind {
    one,             // device holds it
    several,         // a part of more than one name; message lists them
    noSuchPosition,  // a position past the end of its list
    none,            // no id, position or name; the library may still know it as an id
};

struct DeviceChoice {
    ChoiceKind kind = ChoiceKind::none;
    ListedDevice device;  // kind one
    std::string message;  // every other kind: the usage error, one line or more
};

// In this order: an exact id; a position, N for the Nth output and mic:N for the Nth microphone
// (a whole number is always a position, never a part of a name); a part of exactly one name,
// whatever its case, of either side.
DeviceChoice ChooseDevice(const std::vector<ListedDevice>& devices, const std::string& argument,
                          FoldCase fold);

// What ardune watch devices knows of a side between two of the library's messages.
struct SideSnapshot {
    std::vector<ListedDevice> devices;
    std::string defaultId;  // empty when the side has no default
};

// The lines for one of the library's device-changes messages (its WPARAM, and the side of its
// LPARAM), "output added; Null Output {0.0.0.00000000}.{...}": one for each device that the two
// snapshots show to have changed that way, or the bare event, "output added", when they show none
// (the audio system reports some changes more than once).
std::vector<std::string> DeviceChangeLines(unsigned int change, Device side,
                                           const SideSnapshot& before, const SideSnapshot& after);

// "3 outputs, 1 microphone"
std::string DeviceCounts(std::size_t outputs, std::size_t microphones);

}  // namespace ardune_tool
