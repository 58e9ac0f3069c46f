#include "Help.h"

namespace ardune_tool {

const char* HelpText() {
    return R"(usage: ardune COMMAND
Reads and changes the master volume and mute of the default audio output.

commands:
  get                  print the level and mute state
  set N                set the level to N, 0 to 100
  up, down             move the level one step of the device's own size
  mute on|off|toggle   mute, unmute, or flip the mute state
  --help, -h           print this help

output (stdout, one line each):
  get, set, up, down, mute   level 35, muted no

exit status:
  0  done
  1  the audio library failed, one line on stderr:
       cannot start the audio library        it could not be initialised
       no default output device              the level or mute state cannot be read
       the audio device refused the change   it can be read, but the change failed
  2  the command line is wrong, one line on stderr, e.g. "level must be 0 to 100"
)";
}

}  // namespace ardune_tool
