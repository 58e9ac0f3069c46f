#include "VolumeCommands.h"

#include "Ardune.h"
#include "AudioLibrary.h"
#include "Output.h"
#include "VolumeState.h"

namespace ardune_tool {
namespace {

int MuteFlagFor(MuteChange change, const VolumeState& current) {
    switch (change) {
        case MuteChange::on:
            return 1;
        case MuteChange::off:
            return 0;
        case MuteChange::toggle:
            break;
    }
    return current.muted ? 0 : 1;
}

// true when the library accepted the change; get changes nothing and always succeeds.
bool ApplyChange(const Command& command, const VolumeState& current) {
    switch (command.action) {
        case Action::set:
            return Ardune_SetVolumeLevel(command.level) == 1;
        case Action::up:
            return Ardune_VolumeLevelStepUp() == 1;
        case Action::down:
            return Ardune_VolumeLevelStepDown() == 1;
        case Action::mute:
            return Ardune_SetMute(MuteFlagFor(command.muteChange, current)) == 1;
        case Action::get:
        case Action::help:
        case Action::watch:
            break;
    }
    return true;
}

}  // namespace

Outcome RunVolumeCommand(const Command& command) {
    AudioLibrary library;
    if (!library.started()) {
        return Outcome::Failure(cannotStartText);
    }
    // Reading first tells a missing device apart from one that refuses the change.
    std::optional<VolumeState> state = ReadVolumeState();
    if (!state) {
        return Outcome::Failure(noDeviceText);
    }
    if (command.action != Action::get) {
        if (!ApplyChange(command, *state)) {
            return Outcome::Failure(refusedText);
        }
        state = ReadVolumeState();
        if (!state) {
            return Outcome::Failure(noDeviceText);
        }
    }
    PrintLine(DescribeState(*state));
    return Outcome::Success();
}

}  // namespace ardune_tool
