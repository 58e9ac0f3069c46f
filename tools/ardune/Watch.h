// The watch command: one line per volume or mute change and per change of the default output
// device, until Ctrl+C or the given time is up.
#pragma once

#include "Outcome.h"

namespace ardune_tool {

// Watches for seconds, or until Ctrl+C when seconds is 0, then tears down and prints "stopped".
// Every message arrives on this thread: the library posts to a message-only window that this thread
// owns, and this thread's loop prints what arrives.
Outcome RunWatch(unsigned int seconds);

}  // namespace ardune_tool
