// The watch commands: one line per volume or mute change and per change of the default output
// device, until Ctrl+C or the given time is up; for the microphone, one line per change of its
// level or mute state, a new default microphone's included; for one device by its id, one line
// per change of its own; and, for watch devices, one line per device that comes, goes or is
// renamed, and per new default of either side; for an application, one line per change of one
// of its processes' level or mute state, per process that comes or goes, and per new default
// output.
#pragma once

#include "CommandLine.h"
#include "Outcome.h"

namespace ardune_tool {

// Watches for the command's seconds, or until Ctrl+C when they are 0, then tears down and prints
// "stopped". Every message arrives on this thread: the library posts to a message-only window
// that this thread owns, and this thread's loop prints what arrives.
Outcome RunWatch(const Command& command);

// The same, for the devices' changes.
Outcome RunDeviceChangesWatch(unsigned int seconds);

// The same, for the processes of the application that the command names.
Outcome RunApplicationWatch(const Command& command);

}  // namespace ardune_tool
