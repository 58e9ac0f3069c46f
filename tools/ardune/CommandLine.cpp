#include "CommandLine.h"

#include <algorithm>
#include <optional>

namespace ardune_tool {
namespace {

using Operands = std::vector<std::string>;

bool IsWholeNumber(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Any whole number is a process id, also one that no application has, as a whole number is always
// a device's position: a mistyped id should not pick a program by its name. One past what a
// process id can hold is refused rather than taken for a name.
std::optional<ApplicationArgument> ReadApplicationArgument(const std::string& argument) {
    ApplicationArgument application;
    if (!IsWholeNumber(argument)) {
        application.name = argument;
        return application;
    }
    application.processId = ParseWholeNumber(argument, 0xFFFFFFFFu);
    if (!application.processId) {
        return std::nullopt;
    }
    return application;
}

ParsedCommandLine Parsed(const Command& command) {
    return {command, {}};
}

ParsedCommandLine UsageError(const std::string& reason) {
    return {Command{}, reason};
}

Command Make(Action action) {
    Command command;
    command.action = action;
    return command;
}

bool IsHelpRequest(const std::string& argument) {
    return argument == "--help" || argument == "-h" || argument == "/?";
}

bool IsVersionRequest(const std::string& argument) {
    return argument == "--version";
}

bool AnyIs(const Operands& operands, bool (*is)(const std::string&)) {
    return std::any_of(operands.begin(), operands.end(), is);
}

// get, up and down take no operands; name is the command as written, "mic get" for instance.
ParsedCommandLine ParseBare(Action action, const std::string& name, const Operands& operands) {
    if (!operands.empty()) {
        return UsageError(name + " takes no arguments");
    }
    return Parsed(Make(action));
}

// set N, set +N, set -N.
ParsedCommandLine ParseSet(Action action, const std::string&, const Operands& operands) {
    if (operands.size() != 1) {
        return UsageError(operands.empty() ? "set needs a level, 0 to 100"
                                           : "set takes one level, 0 to 100");
    }
    const std::string& operand = operands[0];
    Command command = Make(action);
    if (!operand.empty() && (operand[0] == '+' || operand[0] == '-')) {
        const std::optional<unsigned int> amount = ParseWholeNumber(operand.substr(1), 100);
        if (!amount) {
            return UsageError("a change of the level is +N or -N, N from 0 to 100");
        }
        command.levelChange = LevelChange::by;
        command.levelDelta =
            operand[0] == '+' ? static_cast<int>(*amount) : -static_cast<int>(*amount);
        return Parsed(command);
    }
    const std::optional<unsigned int> level = ParseWholeNumber(operand, 100);
    if (!level) {
        return UsageError("level must be 0 to 100");
    }
    command.level = *level;
    return Parsed(command);
}

ParsedCommandLine ParseMute(Action action, const std::string&, const Operands& operands) {
    Command command = Make(action);
    if (operands.size() > 1) {
        return UsageError("mute takes only one of on, off or toggle");
    }
    if (operands.size() == 1 && operands[0] == "on") {
        command.muteChange = MuteChange::on;
    } else if (operands.size() == 1 && operands[0] == "off") {
        command.muteChange = MuteChange::off;
    } else if (operands.size() == 1 && operands[0] == "toggle") {
        command.muteChange = MuteChange::toggle;
    } else {
        return UsageError("mute takes on, off or toggle");
    }
    return Parsed(command);
}

// Nothing, or --for SECONDS: the seconds, 0 to watch until Ctrl+C; nothing for anything else.
std::optional<unsigned int> ParseWatchSeconds(const Operands& operands) {
    if (operands.empty()) {
        return 0u;
    }
    if (operands.size() == 2 && operands[0] == "--for") {
        std::optional<unsigned int> seconds = ParseWholeNumber(operands[1], kMaxWatchSeconds);
        if (seconds && *seconds > 0) {
            return seconds;
        }
    }
    return std::nullopt;
}

ParsedCommandLine WatchUsageError(const std::string& command) {
    return UsageError(command + " takes nothing or --for SECONDS, a whole number from 1 to " +
                      std::to_string(kMaxWatchSeconds));
}

// watch, mic watch and device DEVICE watch, with their --for.
ParsedCommandLine ParseWatch(Action action, const std::string&, const Operands& operands) {
    const std::optional<unsigned int> seconds = ParseWatchSeconds(operands);
    if (!seconds) {
        return WatchUsageError("watch");
    }
    Command command = Make(action);
    command.watchSeconds = *seconds;
    return Parsed(command);
}

// watch devices [--for SECONDS] watches the devices come and go; any other watch, the output.
ParsedCommandLine ParseWatchCommand(Action action, const std::string& name,
                                    const Operands& operands) {
    if (operands.empty() || operands[0] != "devices") {
        return ParseWatch(action, name, operands);
    }
    const std::optional<unsigned int> seconds =
        ParseWatchSeconds(Operands(operands.begin() + 1, operands.end()));
    if (!seconds) {
        return WatchUsageError("watch devices");
    }
    Command command = Make(Action::watchDevices);
    command.watchSeconds = *seconds;
    return Parsed(command);
}

// Every command by its name: a new command is a line here, a case where it runs, and a line of
// the help.
struct CommandSyntax {
    const char* name;
    Action action;
    ParsedCommandLine (*parse)(Action action, const std::string& name, const Operands& operands);
};

ParsedCommandLine ParseMicrophone(Action, const std::string&, const Operands& operands);
ParsedCommandLine ParseChosenDevice(Action, const std::string&, const Operands& operands);
ParsedCommandLine ParseApplication(Action, const std::string&, const Operands& operands);
ParsedCommandLine ParseSide(Action action, const std::string& name, const Operands& operands);

// The own actions of mic, device and app are unused: the command that follows gives the action.
const CommandSyntax kCommands[] = {
    {"get", Action::get, ParseBare},
    {"set", Action::set, ParseSet},
    {"up", Action::up, ParseBare},
    {"down", Action::down, ParseBare},
    {"mute", Action::mute, ParseMute},
    {"watch", Action::watch, ParseWatchCommand},
    {"mic", Action::get, ParseMicrophone},
    {"name", Action::name, ParseSide},
    {"devices", Action::devices, ParseSide},
    {"device", Action::get, ParseChosenDevice},
    {"apps", Action::applications, ParseBare},
    {"app", Action::get, ParseApplication},
};

// What ardune mic, ardune device DEVICE and ardune app APPLICATION take: the output's commands but
// the steps, which only the default output has.
const CommandSyntax kOneDeviceCommands[] = {
    {"get", Action::get, ParseBare},
    {"set", Action::set, ParseSet},
    {"mute", Action::mute, ParseMute},
    {"watch", Action::watch, ParseWatch},
};

const std::string kOneDeviceCommandList = "get, set, mute or watch";

// Finds the command by its name in the table and reads its operands; nothing for an unknown name.
template <size_t count>
std::optional<ParsedCommandLine> ParseIn(const CommandSyntax (&table)[count],
                                         const std::string& name, const std::string& shownName,
                                         const Operands& operands) {
    for (const CommandSyntax& syntax : table) {
        if (name == syntax.name) {
            return syntax.parse(syntax.action, shownName, operands);
        }
    }
    return std::nullopt;
}

// mic get, mic set N, mic mute on, mic watch --for 5: the output's command on the microphone.
ParsedCommandLine ParseMicrophone(Action, const std::string&, const Operands& operands) {
    if (operands.empty()) {
        return UsageError("mic needs a command: " + kOneDeviceCommandList);
    }
    const std::string& name = operands[0];
    const Operands rest(operands.begin() + 1, operands.end());
    std::optional<ParsedCommandLine> parsed =
        ParseIn(kOneDeviceCommands, name, "mic " + name, rest);
    if (!parsed) {
        return UsageError("unknown microphone command '" + name + "'; mic takes " +
                          kOneDeviceCommandList);
    }
    parsed->command.device = Device::microphone;
    return *parsed;
}

// device DEVICE get, device 2 set 50, device mic:1 mute on: a command on one device of either
// side, which the library's lists name when the command runs.
ParsedCommandLine ParseChosenDevice(Action, const std::string&, const Operands& operands) {
    if (operands.empty() || operands[0].empty()) {
        return UsageError("device needs a device, an id, a position or a part of its name, " +
                          ("and a command: " + kOneDeviceCommandList));
    }
    if (operands.size() == 1) {
        return UsageError("device needs a command after the device: " + kOneDeviceCommandList);
    }
    const std::string& name = operands[1];
    const Operands rest(operands.begin() + 2, operands.end());
    std::optional<ParsedCommandLine> parsed =
        ParseIn(kOneDeviceCommands, name, "device " + name, rest);
    if (!parsed) {
        return UsageError("unknown device command '" + name + "'; device takes " +
                          kOneDeviceCommandList);
    }
    parsed->command.chosenDevice = operands[0];
    return *parsed;
}

// app 1234 get, app player set +5, app Player.exe mute toggle: a command on every process of an
// application, which the library's list names when the command runs.
ParsedCommandLine ParseApplication(Action, const std::string&, const Operands& operands) {
    if (operands.empty() || operands[0].empty()) {
        return UsageError("app needs an application, a process id or an executable's name, " +
                          ("and a command: " + kOneDeviceCommandList));
    }
    if (operands.size() == 1) {
        return UsageError("app needs a command after the application: " + kOneDeviceCommandList);
    }
    const std::optional<ApplicationArgument> application = ReadApplicationArgument(operands[0]);
    if (!application) {
        return UsageError("a process id is a whole number up to 4294967295");
    }
    const std::string& name = operands[1];
    const Operands rest(operands.begin() + 2, operands.end());
    std::optional<ParsedCommandLine> parsed =
        ParseIn(kOneDeviceCommands, name, "app " + name, rest);
    if (!parsed) {
        return UsageError("unknown application command '" + name + "'; app takes " +
                          kOneDeviceCommandList);
    }
    parsed->command.application = *application;
    return *parsed;
}

// name or devices, alone for the outputs or with mic for the microphones.
ParsedCommandLine ParseSide(Action action, const std::string& name, const Operands& operands) {
    Command command = Make(action);
    if (operands.size() == 1 && operands[0] == "mic") {
        command.device = Device::microphone;
    } else if (!operands.empty()) {
        return UsageError(name + " takes nothing or mic");
    }
    return Parsed(command);
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return UsageError("no command given; try ardune --help");
    }
    const std::string& name = arguments[0];
    const Operands operands(arguments.begin() + 1, arguments.end());
    // After any command, also after --help and --version themselves, a request for the help wins
    // over everything else, and one for the version over the rest.
    if (AnyIs(operands, IsHelpRequest) ||
        (IsHelpRequest(name) && AnyIs(operands, IsVersionRequest))) {
        return Parsed(Make(Action::help));
    }
    if (AnyIs(operands, IsVersionRequest)) {
        return Parsed(Make(Action::version));
    }
    // As commands, they take nothing more, as get does not.
    if (IsHelpRequest(name)) {
        return ParseBare(Action::help, name, operands);
    }
    if (IsVersionRequest(name)) {
        return ParseBare(Action::version, name, operands);
    }
    std::optional<ParsedCommandLine> parsed = ParseIn(kCommands, name, name, operands);
    return parsed ? *parsed : UsageError("unknown command '" + name + "'; try ardune --help");
}

std::optional<unsigned int> ParseWholeNumber(const std::string& text, unsigned int maxValue) {
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned int>(c - '0');
        if (value > maxValue) {  // also stops long texts before they can overflow
            return std::nullopt;
        }
    }
    return static_cast<unsigned int>(value);
}

unsigned int ChangedLevel(unsigned int current, int delta) {
    const long long changed = static_cast<long long>(current) + delta;
    return static_cast<unsigned int>(std::clamp(changed, 0LL, 100LL));
}

}  // namespace ardune_tool
