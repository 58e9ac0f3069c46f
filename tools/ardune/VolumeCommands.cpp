#include "VolumeCommands.h"

#include "Ardune.hpp"
#include "Output.h"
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

// true when the library accepted the change; get changes nothing and always succeeds.
bool ApplyChange(const ardune::Library& library, const Command& command,
                 const VolumeState& current) {
    switch (command.action) {
        case Action::set:
            return library.setLevel(LevelAfter(command, current));
        case Action::up:
            return library.stepUp();
        case Action::down:
            return library.stepDown();
        case Action::mute:
            return library.setMuted(MutedAfter(command.muteChange, current));
        case Action::get:
        case Action::help:
        case Action::version:
        case Action::watch:
            break;
    }
    return true;
}

}  // namespace

Outcome RunVolumeCommand(const Command& command) {
    // Without a window: no default-device message, which the one-shot commands do not need.
    const ardune::Library library;
    if (!library) {
        return Outcome::Failure(kCannotStartText);
    }
    // Reading first tells a missing device apart from one that refuses the change, and gives
    // set +N and set -N the level they start from.
    std::optional<VolumeState> state = ReadVolumeState(library);
    if (!state) {
        return Outcome::Failure(kNoDeviceText);
    }
    if (command.action != Action::get) {
        if (!ApplyChange(library, command, *state)) {
            return Outcome::Failure(kRefusedText);
        }
        state = ReadVolumeState(library);
        if (!state) {
            return Outcome::Failure(kNoDeviceText);
        }
    }
    PrintLine(DescribeState(*state));
    return Outcome::Success();
}

}  // namespace ardune_tool
