// The library's list of every application, with their names and states: ardune apps, and the
// processes that ardune app APPLICATION works on. Each needs the library initialised.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ApplicationList.h"
#include "CommandLine.h"
#include "Outcome.h"
#include "VolumeText.h"

namespace ardune_tool {

// Every application, in the library's order (by process id); nothing when the library would not
// list them, with its reason in ardune::LastResult().
std::optional<std::vector<ListedApplication>> ReadApplications();

// The file name of the process's executable, "player.exe"; empty when Windows would not tell.
std::string ApplicationName(unsigned int processId);

// The level, then the mute state, of one process; nothing when either read fails, with the reason
// in ardune::LastResult().
std::optional<VolumeState> ReadApplicationState(unsigned int processId);

// The processes that the argument names, listed now; without any, the failure: the library's
// failure to list them (see ListFailureText), or the usage error that none matched.
struct ChosenApplications {
    std::vector<ListedApplication> applications;
    Outcome failure;
};
ChosenApplications FindApplications(const ApplicationArgument& argument);

// ardune apps: prints every application, one a line (see ApplicationLines).
Outcome RunApplicationsCommand();

// ardune app APPLICATION get | set | mute: reads every chosen process, changes each as the
// command asks, and prints the states that result (see StateLines). A process that ended since
// the list was read is left out; when every one has, nothing matches.
Outcome RunApplicationCommand(const Command& command);

}  // namespace ardune_tool
