// What the user asked for on the command line, read from the arguments without touching the audio
// library, so that a mistyped command fails before anything is initialised.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Ardune.hpp"

namespace ardune_tool {

enum class Action {
    help,
    version,
    get,
    set,
    up,
    down,
    mute,
    watch,
    name,
    devices,
    watchDevices,
    applications,
};

// The default device a command works on: the output, or the microphone (ardune mic ...,
// ardune name mic); the side that ardune devices lists.
using ardune::Device;

enum class MuteChange { on, off, toggle };

// How set moves the level: to a level, or by a signed amount from the current one.
enum class LevelChange { to, by };

// ardune app APPLICATION ...: a process id, which any whole number is, or else an executable's file
// name as given, with or without ".exe", which only the library's list of applications resolves.
struct ApplicationArgument {
    std::optional<unsigned int> processId;
    std::string name;  // empty when there is a process id
};

struct Command {
    Action action = Action::help;
    Device device = Device::output;
    LevelChange levelChange = LevelChange::to;   // set
    unsigned int level = 0;                      // set N: 0 to 100
    int levelDelta = 0;                          // set +N or set -N: -100 to 100
    MuteChange muteChange = MuteChange::toggle;  // mute
    unsigned int watchSeconds = 0;               // watch: 0 watches until Ctrl+C
    // ardune device DEVICE ...: DEVICE as given, an id, a position or a part of a name, which
    // only the library's lists can resolve. Empty for the commands on a default device.
    std::string chosenDevice;
    // ardune app APPLICATION ...: get, set, mute and watch work on that application's processes
    // rather than on a device. Nothing for every other command.
    std::optional<ApplicationArgument> application;
};

// Either a command or, when the arguments make none, the one-line reason why.
struct ParsedCommandLine {
    Command command;
    std::string usageError;  // empty when command holds what was asked for

    bool ok() const { return usageError.empty(); }
};

// The longest --for that the window timer can count in milliseconds (about 23 days).
constexpr unsigned int kMaxWatchSeconds = 2000000;

// Reads the arguments that follow the program's name. --help, -h or /? after any command asks for
// the help, else --version after any command for the version; either of them as the command takes
// no other arguments ("--version takes no arguments").
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// A whole number written only with digits, at most maxValue. Signs, spaces, fractions and
// anything past maxValue give nothing; so does an empty text.
std::optional<unsigned int> ParseWholeNumber(const std::string& text, unsigned int maxValue);

// The level that set +N or set -N gives from the current one, kept within 0 to 100.
unsigned int ChangedLevel(unsigned int current, int delta);

}  // namespace ardune_tool
