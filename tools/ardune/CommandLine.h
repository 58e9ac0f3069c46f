// What the user asked for on the command line, read from the arguments without touching the audio
// library, so that a mistyped command fails before anything is initialised.
#ifndef ARDUNE_TOOL_COMMANDLINE_H
#define ARDUNE_TOOL_COMMANDLINE_H

#include <string>
#include <vector>

namespace ardune_tool {

enum class Action { help, get, set, up, down, mute, watch };

enum class MuteChange { on, off, toggle };

struct Command {
    Action action = Action::help;
    unsigned int level = 0;                      // set: 0 to 100
    MuteChange muteChange = MuteChange::toggle;  // mute
    unsigned int watchSeconds = 0;               // watch: 0 watches until Ctrl+C
};

// Either a command or, when the arguments make none, the one-line reason why.
struct ParsedCommandLine {
    Command command;
    std::string usageError;  // empty when command holds what was asked for

    bool ok() const { return usageError.empty(); }
};

// The longest --for that the window timer can count in milliseconds (about 23 days).
constexpr unsigned int maxWatchSeconds = 2000000;

// Reads the arguments that follow the program's name. --help or -h anywhere asks for the help.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace ardune_tool

#endif
