#include "Applications.h"

#include <string>
#include <utility>

#include "Ardune.hpp"
#include "Output.h"
#include "Reason.h"
#include "Utf8.h"
#include "VolumeState.h"
#include "WindowsHeaders.h"

namespace ardune_tool {
namespace {

constexpr int kElementNotFound = static_cast<int>(0x80070490u);

// How long a list waits for the library to take the applications of a new default output.
constexpr DWORD kRebuildPause = 50;  // milliseconds
constexpr int kRebuildPauses = 40;

// The process ids as the library gives them. An application may start between asking for the
// count and reading the list, so it is asked again a few times; and while the library takes a new
// default output's applications, it is asked again a moment later.
std::optional<std::vector<unsigned int>> ReadProcessIds() {
    std::vector<unsigned int> ids(64);
    int growths = 0;
    int pauses = 0;
    for (;;) {
        unsigned int count = 0;
        if (Ardune_ListApplications(ids.data(), static_cast<unsigned int>(ids.size()), &count) ==
            1) {
            ids.resize(count);
            return ids;
        }
        const int result = ardune::LastResult();
        if (result == ARDUNE_E_BUFFER_TOO_SMALL && ++growths < 4) {
            ids.assign(count + 16, 0u);
        } else if (result == ARDUNE_E_REBUILDING && ++pauses < kRebuildPauses) {
            Sleep(kRebuildPause);
        } else {
            return std::nullopt;
        }
    }
}

// A failure on one of the processes, "the application cannot be read (...)", or among several,
// "process 1234 refused the change (...)".
Outcome ProcessFailure(const std::string& failure, unsigned int processId, std::size_t processes,
                       std::int32_t result) {
    const std::string who =
        processes == 1 ? "the application" : "process " + std::to_string(processId);
    return Outcome::Failure(WithReason(who + " " + failure, result));
}

// The state of every chosen process, leaving out those that ended since the list was read (the
// library no longer knows them). Without any, the failure: another read's, or, when every one has
// ended, that none matches.
struct CurrentStates {
    std::vector<ApplicationRow> processes;
    Outcome failure;
};

CurrentStates ReadCurrentStates(const std::vector<ListedApplication>& applications,
                                const ApplicationArgument& argument) {
    CurrentStates current;
    for (const ListedApplication& application : applications) {
        if (const std::optional<VolumeState> state = ReadApplicationState(application.processId)) {
            current.processes.push_back({application, state});
        } else if (ardune::LastResult() != kElementNotFound) {
            return {{},
                    ProcessFailure(kCannotReadText, application.processId, applications.size(),
                                   ardune::LastResult())};
        }
    }
    if (current.processes.empty()) {
        return {{}, Outcome::UsageError(WithReason(NoApplicationText(argument), kElementNotFound))};
    }
    return current;
}

std::vector<VolumeState> StatesOf(const std::vector<ApplicationRow>& rows) {
    std::vector<VolumeState> states;
    for (const ApplicationRow& row : rows) {
        states.push_back(*row.state);
    }
    return states;
}

// The change on one process; true when it took it.
bool ApplyChange(const Command& command, const ApplicationRow& row, bool mutedAfter) {
    const unsigned int processId = row.application.processId;
    if (command.action == Action::mute) {
        return Ardune_SetApplicationMute(processId, mutedAfter ? 1 : 0) == 1;
    }
    const unsigned int level = command.levelChange == LevelChange::by
                                   ? ChangedLevel(row.state->level, command.levelDelta)
                                   : command.level;
    return Ardune_SetApplicationVolumeLevel(processId, level) == 1;
}

// set or mute on every process, also after one refused, each read again: a refusal leaves none of
// the others unchanged or untold. The first failure is the outcome.
Outcome ChangeEach(const Command& command, std::vector<ApplicationRow>& rows) {
    const bool mutedAfter = MutedAfter(command.muteChange, StatesOf(rows));
    Outcome outcome = Outcome::Success();
    for (ApplicationRow& row : rows) {
        const unsigned int processId = row.application.processId;
        if (!ApplyChange(command, row, mutedAfter) && outcome.status == ExitStatus::ok) {
            outcome =
                ProcessFailure(kRefusedChangeText, processId, rows.size(), ardune::LastResult());
        }
        row.state = ReadApplicationState(processId);
        if (!row.state && outcome.status == ExitStatus::ok) {
            outcome = ProcessFailure(kCannotReadText, processId, rows.size(), ardune::LastResult());
        }
    }
    return outcome;
}

}  // namespace

std::optional<std::vector<ListedApplication>> ReadApplications() {
    const std::optional<std::vector<unsigned int>> ids = ReadProcessIds();
    if (!ids) {
        return std::nullopt;
    }
    std::vector<ListedApplication> applications;
    for (const unsigned int id : *ids) {
        applications.push_back({id, ApplicationName(id)});
    }
    return applications;
}

std::string ApplicationName(unsigned int processId) {
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {};
    if (Ardune_GetApplicationName(processId, name, ARDUNE_DEVICE_NAME_CAPACITY) != 1) {
        return {};
    }
    return Utf8(name);
}

std::optional<VolumeState> ReadApplicationState(unsigned int processId) {
    unsigned int level = 0;
    int muted = 0;
    if (Ardune_GetApplicationVolumeLevel(processId, &level) != 1 ||
        Ardune_GetApplicationMute(processId, &muted) != 1) {
        return std::nullopt;
    }
    return VolumeState{level, muted != 0};
}

ChosenApplications FindApplications(const ApplicationArgument& argument) {
    const std::optional<std::vector<ListedApplication>> applications = ReadApplications();
    if (!applications) {
        return {{}, FailedStep(ListFailureText(ardune::LastResult()))};
    }
    ApplicationChoice choice = ChooseApplications(*applications, argument, LowerCase);
    if (choice.applications.empty()) {
        return {{}, Outcome::UsageError(choice.message)};
    }
    return {std::move(choice.applications), Outcome::Success()};
}

Outcome RunApplicationsCommand() {
    const ardune::Library library;
    if (!library) {
        return FailedStep(kCannotStartText);
    }
    const std::optional<std::vector<ListedApplication>> applications = ReadApplications();
    if (!applications) {
        return FailedStep(ListFailureText(ardune::LastResult()));
    }
    std::vector<ApplicationRow> rows;
    for (const ListedApplication& application : *applications) {
        rows.push_back({application, ReadApplicationState(application.processId)});
    }
    for (const std::string& line : ApplicationLines(rows)) {
        PrintLine(line);
    }
    return Outcome::Success();
}

Outcome RunApplicationCommand(const Command& command) {
    const ardune::Library library;
    if (!library) {
        return FailedStep(kCannotStartText);
    }
    const ApplicationArgument& argument = *command.application;
    const ChosenApplications chosen = FindApplications(argument);
    if (chosen.applications.empty()) {
        return chosen.failure;
    }
    CurrentStates current = ReadCurrentStates(chosen.applications, argument);
    if (current.processes.empty()) {
        return current.failure;
    }
    std::vector<ApplicationRow>& rows = current.processes;
    const Outcome outcome =
        command.action == Action::get ? Outcome::Success() : ChangeEach(command, rows);
    // A lone process that could not be read again has its failure alone; among several, its
    // line says so beside the others.
    if (rows.size() > 1 || rows[0].state) {
        for (const std::string& line : StateLines(rows)) {
            PrintLine(line);
        }
    }
    return outcome;
}

}  // namespace ardune_tool
