/*
 * Turns lists of devices into printed lines, and a typed device argument into one listed device or
 * a refusal with its message. It works only on the lists and snapshots that callers pass in and
 * keeps nothing between calls. ChooseDevice tries the argument as an id, then as a position, then
 * as a part of a name, and the first reading that applies decides. DeviceChangeLines compares two
 * snapshots of one side by device id, and the change code picks the comparison. Both print names
 * through the same helper, so a nameless device looks alike everywhere.
 */
#include "DeviceList.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace ardune_tool {
namespace {

// Read by ReadPosition and written by PositionText, so that a printed position can be typed back
// as an argument.
const char* const kMicrophonePrefix = "mic:";

// The placeholder is for display only; ChooseDevice searches the real name, so typing it finds no
// nameless device.
std::string ShownName(const ListedDevice& device) {
    return device.name.empty() ? "(no name)" : device.name;
}

const char* SideWord(Device side) {
    return side == Device::microphone ? "microphone" : "output";
}

// "2" or "mic:2" as a side and a position; nothing for any other text.
std::optional<ListedDevice> ReadPosition(const std::string& argument) {
    // Only the side and the position are filled in: this is a place to look up in a list, not a
    // device to hand out.
    ListedDevice place;
    std::string number = argument;
    if (argument.compare(0, std::string(kMicrophonePrefix).size(), kMicrophonePrefix) == 0) {
        place.side = Device::microphone;
        number = argument.substr(std::string(kMicrophonePrefix).size());
    }
    // Any whole number is a position, also one past every list: a mistyped position should not
    // pick a device by a digit in its name.
    const std::optional<unsigned int> position = ParseWholeNumber(number, 0xFFFFFFFFu);
    // "mic:" alone leaves an empty number and "mic:usb" one with letters; both give nothing here,
    // and ChooseDevice goes on to look for the whole text in the names.
    if (!position) {
        return std::nullopt;
    }
    place.position = *position;
    return place;
}

DeviceChoice Chosen(const ListedDevice& device) {
    DeviceChoice choice;
    choice.kind = ChoiceKind::one;
    choice.device = device;
    return choice;
}

DeviceChoice Refused(ChoiceKind kind, std::string message) {
    DeviceChoice choice;
    choice.kind = kind;
    choice.message = std::move(message);
    return choice;
}

// Counts only the devices on the side asked for: "mic:3" with two microphones gives "no microphone
// at position mic:3 (ardune devices mic lists 2)".
DeviceChoice NoSuchPosition(const ListedDevice& place, const std::vector<ListedDevice>& devices) {
    const auto listed = std::count_if(devices.begin(), devices.end(),
                                      [&](const ListedDevice& d) { return d.side == place.side; });
    const bool microphone = place.side == Device::microphone;
    return Refused(ChoiceKind::noSuchPosition,
                   std::string("no ") + (microphone ? "microphone" : "output device") +
                       " at position " + PositionText(place) + " (ardune devices" +
                       (microphone ? " mic" : "") + " lists " +
                       (listed == 0 ? std::string("none") : std::to_string(listed)) + ")");
}

// The usage error of a part of several names: the devices under it, each by what would name it.
DeviceChoice Several(const std::string& argument, const std::vector<ListedDevice>& matches) {
    std::vector<Row> rows;
    for (const ListedDevice& device : matches) {
        // The indent is part of the first cell, so it counts in the column's width and the cells
        // after it still line up.
        rows.push_back({"  " + PositionText(device), ShownName(device), device.id});
    }
    std::string message = "'" + argument + "' is in the names of " +
                          std::to_string(matches.size()) +
                          " devices; name one by its position or its id:";
    for (const std::string& line : AlignColumns(rows)) {
        message += "\n" + line;
    }
    return Refused(ChoiceKind::several, message);
}

// The result points into the caller's vector, so it holds only while that vector lives unchanged;
// null when no id is exactly equal.
const ListedDevice* FindById(const std::vector<ListedDevice>& devices, const std::string& id) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const ListedDevice& device) { return device.id == id; });
    return found == devices.end() ? nullptr : &*found;
}

std::string DeviceText(const ListedDevice& device) {
    return ShownName(device) + " " + device.id;
}

// One line for each device of the first snapshot that the second lacks: "output added; NAME ID".
std::vector<std::string> Missing(const std::string& event, const SideSnapshot& from,
                                 const SideSnapshot& in) {
    std::vector<std::string> lines;
    for (const ListedDevice& device : from.devices) {
        // Compared by id alone, so a device whose name or position changed between the snapshots
        // does not count as missing.
        if (FindById(in.devices, device.id) == nullptr) {
            lines.push_back(event + "; " + DeviceText(device));
        }
    }
    return lines;
}

std::vector<std::string> Renamed(const std::string& event, const SideSnapshot& before,
                                 const SideSnapshot& after) {
    std::vector<std::string> lines;
    for (const ListedDevice& device : after.devices) {
        // A device that only the later snapshot has is no rename and is passed over. The line
        // shows the new name, as the loop runs over the later list.
        const ListedDevice* earlier = FindById(before.devices, device.id);
        if (earlier != nullptr && earlier->name != device.name) {
            lines.push_back(event + "; " + DeviceText(device));
        }
    }
    return lines;
}

// The new default, reported also when it seems the same: the report may be of a change and back.
std::string NewDefault(const std::string& event, const SideSnapshot& after) {
    if (after.defaultId.empty()) {
        return event + "; none";
    }
    // The default's id may not be among the listed devices; the bare id is then printed instead of
    // a name and id.
    const ListedDevice* device = FindById(after.devices, after.defaultId);
    return event + "; " + (device != nullptr ? DeviceText(*device) : after.defaultId);
}

}  // namespace

std::string PositionText(const ListedDevice& device) {
    const std::string number = std::to_string(device.position);
    return device.side == Device::microphone ? kMicrophonePrefix + number : number;
}

// A row whose state is absent keeps its line and says so, so one unreadable device does not hide
// the others.
std::vector<std::string> DeviceLines(const std::vector<DeviceRow>& rows) {
    std::vector<Row> cells;
    for (const DeviceRow& row : rows) {
        // The mark sits one space before the position: it belongs to the line, not a column.
        cells.push_back({std::string(row.isDefault ? "* " : "  ") + PositionText(row.device),
                         ShownName(row.device),
                         row.state ? DescribeState(*row.state) : "cannot be read", row.device.id});
    }
    return AlignColumns(cells);
}

DeviceChoice ChooseDevice(const std::vector<ListedDevice>& devices, const std::string& argument,
                          FoldCase fold) {
    // The id goes first and must match in full, so a text that is some device's id is never taken
    // for a position or a part of a name.
    if (const ListedDevice* device = FindById(devices, argument)) {
        return Chosen(*device);
    }
    if (const std::optional<ListedDevice> place = ReadPosition(argument)) {
        for (const ListedDevice& device : devices) {
            if (device.side == place->side && device.position == place->position) {
                return Chosen(device);
            }
        }
        return NoSuchPosition(*place, devices);
    }
    // Both sides are folded before the search, so "usb" finds "USB Headset". An empty part would
    // be found in every name; ParseChosenDevice refuses an empty device before that.
    const std::string part = fold(argument);
    std::vector<ListedDevice> matches;
    for (const ListedDevice& device : devices) {
        if (!device.name.empty() && fold(device.name).find(part) != std::string::npos) {
            matches.push_back(device);
        }
    }
    if (matches.size() == 1) {
        return Chosen(matches[0]);
    }
    // Several matches are refused rather than settled by list order, since the command could
    // otherwise change the wrong device.
    if (matches.size() > 1) {
        return Several(argument, matches);
    }
    return Refused(ChoiceKind::none, "no device has '" + argument + "' as its id or in its name");
}

std::vector<std::string> DeviceChangeLines(unsigned int change, Device side,
                                           const SideSnapshot& before, const SideSnapshot& after) {
    const std::string sideWord = SideWord(side);
    std::vector<std::string> lines;
    std::string event;
    // Each case sets event even when its lines come from a comparison, because the fallback after
    // the switch prints it.
    switch (change) {
        case ARDUNE_DEVICE_ADDED:
            event = sideWord + " added";
            // The order of the snapshots makes the meaning: what the later one has and the earlier
            // lacks was added. The removal below swaps them.
            lines = Missing(event, after, before);
            break;
        case ARDUNE_DEVICE_REMOVED:
            event = sideWord + " removed";
            lines = Missing(event, before, after);
            break;
        case ARDUNE_DEFAULT_DEVICE_CHANGED:
            event = "default " + sideWord + " changed";
            lines.push_back(NewDefault(event, after));
            break;
        case ARDUNE_DEVICE_RENAMED:
            event = sideWord + " renamed";
            lines = Renamed(event, before, after);
            break;
        default:
            // A code not known here still gets a line, with its number, through the fallback
            // below.
            event = sideWord + " changed (" + std::to_string(change) + ")";
            break;
    }
    // The snapshots may show no difference, for instance when a device came and went between them.
    // The bare event, "output added" say, is then reported, so the result is never empty.
    if (lines.empty()) {
        lines.push_back(event);
    }
    return lines;
}

// Only a count of one takes the singular: 1 and 0 give "1 output, 0 microphones".
std::string DeviceCounts(std::size_t outputs, std::size_t microphones) {
    return std::to_string(outputs) + (outputs == 1 ? " output, " : " outputs, ") +
           std::to_string(microphones) + (microphones == 1 ? " microphone" : " microphones");
}

}  // namespace ardune_tool
