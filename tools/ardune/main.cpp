// ardune: the command-line face of the library, reaching it only through its exports.
#include <exception>
#include <string>
#include <vector>

#include "Applications.h"
#include "CommandLine.h"
#include "Devices.h"
#include "Help.h"
#include "Outcome.h"
#include "Output.h"
#include "Utf8.h"
#include "VolumeCommands.h"
#include "Watch.h"
#include "WindowsHeaders.h"

#include <shellapi.h>

namespace {

using namespace ardune_tool;

Outcome RunCommand(const Command& command) {
    if (command.application) {
        return command.action == Action::watch ? RunApplicationWatch(command)
                                               : RunApplicationCommand(command);
    }
    switch (command.action) {
        case Action::help:
            PrintText(HelpText());
            return Outcome::Success();
        case Action::version:
            PrintLine(std::string("ardune ") + ARDUNE_TOOL_VERSION);
            return Outcome::Success();
        case Action::watch:
            return RunWatch(command);
        case Action::watchDevices:
            return RunDeviceChangesWatch(command.watchSeconds);
        case Action::name:
            return RunNameCommand(command);
        case Action::devices:
            return RunDevicesCommand(command);
        case Action::applications:
            return RunApplicationsCommand();
        case Action::get:
        case Action::set:
        case Action::up:
        case Action::down:
        case Action::mute:
            break;
    }
    return RunVolumeCommand(command);
}

// The arguments in UTF-8, as the rest of the tool's text: main's own are in the ANSI code page,
// which garbles what it cannot hold. Those are taken only when Windows cannot split the line.
std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Utf8(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

int Run(const std::vector<std::string>& arguments) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    const Outcome outcome =
        parsed.ok() ? RunCommand(parsed.command) : Outcome::UsageError(parsed.usageError);
    if (!outcome.message.empty()) {
        PrintError(outcome.message);
    }
    return static_cast<int>(outcome.status);
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing below throws on purpose; running out of memory for a string still ends in one line
    // and a failure status rather than an abort.
    try {
        return Run(Arguments(argc, argv));
    } catch (const std::exception& error) {
        PrintError(std::string("unexpected failure: ") + error.what());
    } catch (...) {
        PrintError("unexpected failure");
    }
    return static_cast<int>(ExitStatus::failure);
}
