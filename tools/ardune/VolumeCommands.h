// The one-shot commands: get, set, up, down and mute.
#pragma once

#include "CommandLine.h"
#include "Outcome.h"

namespace ardune_tool {

// Initialises the library, reads the state, makes the change the command asks for, and prints
// the state that results. The first failure decides the outcome: the initialisation
// ("cannot start the audio library"), a read ("no default output device"), then the change
// ("the audio device refused the change").
Outcome RunVolumeCommand(const Command& command);

}  // namespace ardune_tool
