#include "Help.h"

namespace ardune_tool {

// At most 79 columns a line: a console of 80 moves to the next line after the 80th
// character, and the newline that follows would leave an empty line.
const char* HelpText() {
    return R"(usage: ardune COMMAND
Reads and changes the master volume and mute of the default audio output, and
the level and mute of the default microphone.

commands:
  get                  print the level and mute state
  set N                set the level to N, 0 to 100
  set +N, set -N       raise or lower the level by N, 0 to 100, stopping at
                       100 and at 0
  up, down             move the level one step of the device's own size
  mute on|off|toggle   mute, unmute, or flip the mute state
  watch [--for SECONDS]
                       print a line for every volume or mute change and every
                       change of the default output device, until Ctrl+C or
                       for SECONDS (1 to 2000000)
  mic get | set N|+N|-N | mute on|off|toggle | watch [--for SECONDS]
                       the same, for the default microphone (it has no steps);
                       its watch prints a line for every change of its level
                       or mute state, also when another microphone becomes
                       the default
  name [mic]           print the friendly name of the default output (or
                       microphone)
  --help, -h, /?       print this help
  --version            print the tool's version

output (stdout, one line each):
  get, set, up, down, mute   level 35, muted no
                             (mic ...: the same for the microphone)
  name, name mic             Speakers (High Definition Audio Device)
  --version                  ardune VERSION, e.g. ardune 1.2.0
  watch, first line          watching; level 35, muted no
                             (or: watching; no default output device,
                              mic watch: no default microphone)
  watch, a volume change     volume 35, muted yes
  watch, a new default device
                             default device changed; level 35, muted no
                             (or: default device changed; no default output
                              device, or: default device changed; not taken
                              over)
  watch, last line           stopped   (after Ctrl+C or --for, once the
                                        library is torn down)
  The text is Unicode: a console shows every name as Windows gives it, whatever
  its code page; redirected to a file or a pipe, the output is UTF-8.

exit status:
  0  done
  1  the command failed, one line on stderr naming the first step that did,
     with the reason that the library gave, e.g.
     ardune: no default output device (0x80070490: element not found)
       cannot start the audio library        the library could not start
       no default output device              the level or mute state (or the
                                             name) cannot be read
       no default microphone                 the same, for mic and name mic
       the audio device refused the change   they can be read, but the change
                                             failed
       cannot register for volume changes    watch only
  2  the command line is wrong, one line on stderr, e.g.
     ardune: level must be 0 to 100

It needs Ardune.dll beside it, of the same architecture, and Windows 7 or
later.
)";
}

}  // namespace ardune_tool
