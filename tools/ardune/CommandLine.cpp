#include "CommandLine.h"

#include <algorithm>
#include <optional>

namespace ardune_tool {
namespace {

ParsedCommandLine Parsed(const Command& command) {
    return {command, {}};
}

ParsedCommandLine UsageError(const std::string& reason) {
    return {Command{}, reason};
}

// A whole number written only with digits, at most maxValue. Signs, spaces, fractions and
// anything past maxValue give nothing; so does an empty text.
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

bool AsksForHelp(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& a) { return a == "--help" || a == "-h"; });
}

ParsedCommandLine ParseSet(const std::vector<std::string>& operands) {
    if (operands.size() != 1) {
        return UsageError(operands.empty() ? "set needs a level, 0 to 100"
                                           : "set takes one level, 0 to 100");
    }
    std::optional<unsigned int> level = ParseWholeNumber(operands[0], 100);
    if (!level) {
        return UsageError("level must be 0 to 100");
    }
    Command command;
    command.action = Action::set;
    command.level = *level;
    return Parsed(command);
}

ParsedCommandLine ParseMute(const std::vector<std::string>& operands) {
    Command command;
    command.action = Action::mute;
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

ParsedCommandLine ParseWatch(const std::vector<std::string>& operands) {
    Command command;
    command.action = Action::watch;
    if (operands.empty()) {
        return Parsed(command);
    }
    if (operands.size() == 2 && operands[0] == "--for") {
        std::optional<unsigned int> seconds = ParseWholeNumber(operands[1], maxWatchSeconds);
        if (seconds && *seconds > 0) {
            command.watchSeconds = *seconds;
            return Parsed(command);
        }
    }
    return UsageError("watch takes nothing or --for SECONDS, a whole number from 1 to " +
                      std::to_string(maxWatchSeconds));
}

// get, up and down take no operands.
ParsedCommandLine ParseBare(Action action, const std::string& name,
                            const std::vector<std::string>& operands) {
    if (!operands.empty()) {
        return UsageError(name + " takes no arguments");
    }
    Command command;
    command.action = action;
    return Parsed(command);
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    if (AsksForHelp(arguments)) {
        return Parsed(Command{});
    }
    if (arguments.empty()) {
        return UsageError("no command given; try ardune --help");
    }
    const std::string& name = arguments[0];
    const std::vector<std::string> operands(arguments.begin() + 1, arguments.end());
    if (name == "get") {
        return ParseBare(Action::get, name, operands);
    }
    if (name == "up") {
        return ParseBare(Action::up, name, operands);
    }
    if (name == "down") {
        return ParseBare(Action::down, name, operands);
    }
    if (name == "set") {
        return ParseSet(operands);
    }
    if (name == "mute") {
        return ParseMute(operands);
    }
    if (name == "watch") {
        return ParseWatch(operands);
    }
    return UsageError("unknown command '" + name + "'; try ardune --help");
}

}  // namespace ardune_tool
