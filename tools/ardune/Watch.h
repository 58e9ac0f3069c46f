// The watch command: one line per volume or mute change and per change of the default output
// device, until Ctrl+C or the given time is up; or, for the microphone, one line per change of
// its level or mute state, a new default microphone's included.
#pragma once

#include "CommandLine.h"
#include "Outcome.h"

namespace ardune_tool {

// Watches for seconds, or until Ctrl+C when seconds is 0, then tears down and prints "stopped".
// Every message arrives on this thread: the library posts to a message-only window that this thread
// owns, and this thread's loop prints what arrives.
Outcome RunWatch(unsigned int seconds, Device device);

}  // namespace ardune_tool
