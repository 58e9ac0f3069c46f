// The one-shot commands: get, set, up, down and mute, on the default output or microphone or on
// one device (ardune device DEVICE ...), and name.
#pragma once

#include "CommandLine.h"
#include "Outcome.h"

namespace ardune_tool {

// Initialises the library, reads the state of the command's device, makes the change the command
// asks for, and prints the state that results. The first failure decides the outcome: the
// initialisation ("cannot start the audio library"), the choice of the device that DEVICE names
// (a usage error), a read ("no default output device", "no default microphone" or "the device
// cannot be read"), then the change ("the audio device refused the change"), each with the reason
// that the library gives.
Outcome RunVolumeCommand(const Command& command);

// Prints the friendly name of the default output or microphone; fails as a read does.
Outcome RunNameCommand(const Command& command);

}  // namespace ardune_tool
