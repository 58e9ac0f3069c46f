/*
 * Holds the tool's whole usage text as one constant string and hands out a pointer to it. Nothing
 * is computed or read at run time, so the text needs neither the library nor a device and is the
 * same on each call. It restates by hand what other code decides: the failure texts and exit
 * statuses 0, 1 and 2 of Outcome.h, the order in which ChooseDevice tries an id, a position and a
 * part of a name, and the line layouts of the commands. Nothing ties these copies together at
 * build time, so a change to one of them has to be made here as well.
 */
#include "Help.h"

namespace ardune_tool {

// At most 79 columns a line: a console of 80 moves to the next line after the 80th
// character, and the newline that follows would leave an empty line.
const char* HelpText() {
    // A raw literal keeps each newline, space and backslash as typed, so indenting these lines
    // with the code would indent the printed help. The text starts right after the opening
    // parenthesis, which avoids an empty first line, and ends with a newline, as PrintText
    // requires because it adds none. A closing parenthesis directly followed by a double quote
    // would end the literal early; the examples use single quotes. The literal lives as long as
    // the program, so callers must not free it. The sample error line is kNoDeviceText through
    // WithReason with 0x80070490, after the "ardune: " that PrintError puts first.
    return R"(usage: ardune COMMAND
Reads and changes the master volume and mute of the default audio output, the
level and mute of the default microphone, those of every active device, and
those of every application that has sound on the default output.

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
  devices [mic]        list the active outputs (or microphones), one a line
  device DEVICE get | set N|+N|-N | mute on|off|toggle | watch [--for SECONDS]
                       the same as mic, for one device of either side,
                       whatever the defaults are; its watch prints a line for
                       every change of that device's level or mute state
  watch devices [--for SECONDS]
                       print a line for every device that is added, removed
                       (or stops being active) or renamed, and for every new
                       default output or microphone, until Ctrl+C or for
                       SECONDS
  apps                 list the applications, the programs with a session on
                       the default output (playing or idle), one a line
  app APP get | set N|+N|-N | mute on|off|toggle | watch [--for SECONDS]
                       the same as mic, for every process of an application;
                       its watch prints a line for every change of their
                       level or mute state, for every process of it that is
                       added or removed, and for a new default output
  --help, -h, /?       print this help
  --version            print the tool's version

DEVICE is the first of these that fits, among the devices of both sides:
  ID                   a device's id, as devices prints it
  N                    a position: the device on line N of ardune devices
  mic:N                the device on line N of ardune devices mic
  a part of a name     of exactly one device, in any case: head for a
                       Headset (USB Audio)
  A whole number is always a position, never a part of a name.

APP is one of these:
  PID                  a process id, as apps prints it; any whole number is
                       one, never a name
  NAME                 the file name of a program, in any case, with or
                       without .exe: player or PLAYER.EXE for player.exe
  A change reaches every process of that name: set +N and set -N move each
  from its own level; mute toggle mutes them all unless every one is muted,
  and then unmutes them all.

output (stdout, one line each):
  get, set, up, down, mute   level 35, muted no
                             (mic ..., device ...: the same for that device)
  name, name mic             Speakers (High Definition Audio Device)
  devices, devices mic       one line a device, in aligned columns: * for the
                             default, the position (mic:1 ... for the
                             microphones), the name, the state, and the id:
                             * 1  Speakers  level 35, muted no   ID
                               2  Headset   level 80, muted yes  ID
                             ID as {0.0.0.00000000}.{...}; the state may be
                             'cannot be read'; no line when there is no device
  apps                       one line an application, in aligned columns: the
                             process id, the name and the state:
                             1234   player.exe   level 35, muted no
                             10008  browser.exe  level 80, muted yes
                             the name may be '(no name)', the state 'cannot
                             be read'; no line when there is no application
  app APP get, set, mute     level 35, muted no
                             (several processes of the name: one line each,
                              1234  level 35, muted no)
  --version                  ardune VERSION, e.g. ardune 1.2.0
  watch, first line          watching; level 35, muted no
                             (or: watching; no default output device,
                              mic watch: no default microphone,
                              device watch: the device cannot be read)
  watch, a volume change     volume 35, muted yes
  watch, a new default device
                             default device changed; level 35, muted no
                             (or: default device changed; no default output
                              device, or: default device changed; not taken
                              over)
  watch devices, first line  watching; 3 outputs, 2 microphones
  watch devices, a change    output added; NAME ID
                             (output or microphone; added, removed or renamed,
                              a line for each device that changed; default
                              output changed; NAME ID, or: ...; none; the
                              bare event, output added, when the lists show
                              no device that changed)
  app APP watch, first line  watching; player.exe, 2 processes
                             then one line each: 1234  level 35, muted no
  app APP watch, a change    1234  volume 35, muted yes
                             (or: 1234  added; level 35, muted no, or:
                              1234  removed, or: default output changed;
                              player.exe, 1 process, then a line for each)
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
                                             name) cannot be read; apps, app:
                                             no output to list them on
       no default microphone                 the same, for mic and name mic
       cannot list the devices               devices, device, watch devices
       the device cannot be read             device ..., once it was found
       the audio device refused the change   they can be read, but the change
                                             failed
       cannot register for volume changes    watch only
       cannot register for device changes    watch devices only
       the audio system offers no application sessions
                                             apps, app
       cannot list the applications          apps, app
       the application cannot be read        app ..., once it was found
                                             (among several: process 1234
                                             cannot be read)
       the application refused the change    the same, for a change
       cannot register for application changes
                                             app ... watch only
  2  the command line is wrong, DEVICE names no device or more than one, or
     APP names no application: one line on stderr (and a line for each
     device that DEVICE names), e.g.
     ardune: level must be 0 to 100
     ardune: no device has 'usb' as its id or in its name (0x80070490: ...)
     ardune: no application is named 'player' (ardune apps lists 3)

It needs Ardune.dll beside it, of the same architecture, and Windows 7 or
later.
)";
}

}  // namespace ardune_tool
