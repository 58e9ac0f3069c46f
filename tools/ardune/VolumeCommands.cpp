#include "VolumeCommands.h"

#include <string>

#include "Ardune.hpp"
#include "Devices.h"
#include "Output.h"
#include "Utf8.h"
#include "VolumeState.h"

namespace ardune_tool {
namespace {

bool MutedAfter(MuteChange change, const VolumeState& current) {
    switch (change) {
        case MuteChange::on:
            return true;
        case MuteChange::off:
            return false;
        case MuteChange::toggle:
            break;
    }
    return !current.muted;
}

unsigned int LevelAfter(const Command& command, const VolumeState& current) {
    return command.levelChange == LevelChange::by ? ChangedLevel(current.level, command.levelDelta)
                                                  : command.level;
}

// true when the library accepted the change; get changes nothing and always succeeds. The
// command line gives the steps to the default output alone.
bool ApplyChange(const ardune::Library& library, const Command& command, const VolumeTarget& target,
                 const VolumeState& current) {
    switch (command.action) {
        case Action::set:
            return SetLevel(library, target, LevelAfter(command, current));
        case Action::up:
            return library.stepUp();
        case Action::down:
            return library.stepDown();
        case Action::mute:
            return SetMuted(library, target, MutedAfter(command.muteChange, current));
        case Action::get:
        case Action::help:
        case Action::version:
        case Action::watch:
        case Action::name:
        case Action::devices:
        case Action::watchDevices:
        case Action::applications:
            break;
    }
    return true;
}

}  // namespace

Outcome RunVolumeCommand(const Command& command) {
    // Without a window: no default-device message, which the one-shot commands do not need.
    const ardune::Library library;
    if (!library) {
        return FailedStep(kCannotStartText);
    }
    const ChosenTarget chosen = ChooseTarget(command);
    if (!chosen.target) {
        return chosen.failure;
    }
    const VolumeTarget& target = *chosen.target;
    // Reading first tells a missing device apart from one that refuses the change, and gives
    // set +N and set -N the level they start from.
    std::optional<VolumeState> state = ReadVolumeState(library, target);
    if (!state) {
        return FailedStep(NoDeviceText(target));
    }
    if (command.action != Action::get) {
        if (!ApplyChange(library, command, target, *state)) {
            return FailedStep(kRefusedText);
        }
        state = ReadVolumeState(library, target);
        if (!state) {
            return FailedStep(NoDeviceText(target));
        }
    }
    PrintLine(DescribeState(*state));
    return Outcome::Success();
}

Outcome RunNameCommand(const Command& command) {
    const ardune::Library library;
    if (!library) {
        return FailedStep(kCannotStartText);
    }
    const std::optional<std::wstring> name = library.deviceName(command.device);
    if (!name) {
        return FailedStep(NoDeviceText(command.device));
    }
    PrintLine(Utf8(*name));
    return Outcome::Success();
}

}  // namespace ardune_tool
