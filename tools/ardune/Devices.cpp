#include "Devices.h"

#include <utility>

#include "Output.h"
#include "Reason.h"
#include "Utf8.h"
#include "WindowsHeaders.h"

namespace ardune_tool {
namespace {

int SideArgument(Device side) {
    return side == Device::microphone ? 1 : 0;
}

// The library's list as it gives it: each id followed by its NUL, then one more NUL. A device may
// come between asking for the size and reading the list, so it is asked again a few times.
std::optional<std::wstring> ReadIdList(Device side) {
    std::wstring list(16 * ARDUNE_DEVICE_ID_CAPACITY, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        unsigned int needed = 0;
        if (Ardune_ListDevices(SideArgument(side), &list[0], static_cast<unsigned int>(list.size()),
                               &needed) == 1) {
            return list;
        }
        if (ardune::LastResult() != ARDUNE_E_BUFFER_TOO_SMALL) {
            return std::nullopt;
        }
        list.assign(needed, L'\0');
    }
    return std::nullopt;
}

std::vector<std::wstring> SplitIdList(const std::wstring& list) {
    std::vector<std::wstring> ids;
    for (size_t start = 0; start < list.size() && list[start] != L'\0';) {
        const size_t end = list.find(L'\0', start);
        ids.push_back(list.substr(start, end - start));
        start = end == std::wstring::npos ? list.size() : end + 1;
    }
    return ids;
}

std::string DeviceNameById(const std::wstring& id) {
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {};
    if (Ardune_GetDeviceNameById(id.c_str(), name, ARDUNE_DEVICE_NAME_CAPACITY) != 1) {
        return {};
    }
    return Utf8(name);
}

// The listed device as a target; nothing for an id that did not survive the trip through UTF-8
// (one with a lone surrogate, which Windows does not make), which an empty id would turn into the
// default device.
std::optional<VolumeTarget> TargetOf(const ListedDevice& device) {
    std::optional<std::wstring> id = Utf16(device.id);
    if (!id || id->empty()) {
        return std::nullopt;
    }
    return VolumeTarget{device.side, std::move(*id)};
}

ChosenTarget Target(VolumeTarget target) {
    return {std::move(target), Outcome::Success()};
}

ChosenTarget NoTarget(Outcome failure) {
    return {std::nullopt, std::move(failure)};
}

// The device of an id that no list holds, when the library still knows it as an active one (one
// that became active since the lists were read, say); else the usage error, with the library's
// reason for refusing the id: a device that is known but not active, or an id that is unknown.
ChosenTarget TargetOutsideTheLists(const std::string& argument, const std::string& noMatch) {
    const std::optional<std::wstring> id = Utf16(argument);
    int muted = 0;
    if (id && Ardune_GetDeviceMute(id->c_str(), &muted) == 1) {
        return Target(VolumeTarget{Device::output, *id});
    }
    return NoTarget(Outcome::UsageError(WithReason(noMatch, ardune::LastResult())));
}

}  // namespace

std::optional<std::vector<ListedDevice>> ReadDevices(Device side) {
    const std::optional<std::wstring> list = ReadIdList(side);
    if (!list) {
        return std::nullopt;
    }
    std::vector<ListedDevice> devices;
    for (const std::wstring& id : SplitIdList(*list)) {
        ListedDevice device;
        device.side = side;
        device.position = static_cast<unsigned int>(devices.size() + 1);
        device.id = Utf8(id);
        device.name = DeviceNameById(id);
        devices.push_back(device);
    }
    return devices;
}

std::string DefaultDeviceId(Device side) {
    wchar_t id[ARDUNE_DEVICE_ID_CAPACITY] = {};
    if (Ardune_GetDefaultDeviceId(SideArgument(side), id, ARDUNE_DEVICE_ID_CAPACITY) != 1) {
        return {};
    }
    return Utf8(id);
}

ChosenTarget ChooseTarget(const Command& command) {
    if (command.chosenDevice.empty()) {
        return Target(VolumeTarget{command.device, {}});
    }
    std::vector<ListedDevice> devices;
    for (const Device side : {Device::output, Device::microphone}) {
        const std::optional<std::vector<ListedDevice>> listed = ReadDevices(side);
        if (!listed) {
            return NoTarget(FailedStep(kCannotListText));
        }
        devices.insert(devices.end(), listed->begin(), listed->end());
    }
    const DeviceChoice choice = ChooseDevice(devices, command.chosenDevice, LowerCase);
    switch (choice.kind) {
        case ChoiceKind::one:
            if (const std::optional<VolumeTarget> target = TargetOf(choice.device)) {
                return Target(*target);
            }
            return NoTarget(Outcome::Failure("the device's id cannot be read"));
        case ChoiceKind::none:
            return TargetOutsideTheLists(command.chosenDevice, choice.message);
        case ChoiceKind::several:
        case ChoiceKind::noSuchPosition:
            break;
    }
    return NoTarget(Outcome::UsageError(choice.message));
}

Outcome RunDevicesCommand(const Command& command) {
    const ardune::Library library;
    if (!library) {
        return FailedStep(kCannotStartText);
    }
    const std::optional<std::vector<ListedDevice>> devices = ReadDevices(command.device);
    if (!devices) {
        return FailedStep(kCannotListText);
    }
    const std::string defaultId = DefaultDeviceId(command.device);
    std::vector<DeviceRow> rows;
    for (const ListedDevice& device : *devices) {
        const std::optional<VolumeTarget> target = TargetOf(device);
        rows.push_back({device, !defaultId.empty() && device.id == defaultId,
                        target ? ReadVolumeState(library, *target) : std::nullopt});
    }
    for (const std::string& line : DeviceLines(rows)) {
        PrintLine(line);
    }
    return Outcome::Success();
}

}  // namespace ardune_tool
