/*
 * Turns the listed processes and their volume states into the tool's text, and decides which
 * processes an argument means and which mute state a change gives them. ChooseApplications runs
 * NamesApplication over the list and, when nothing matches, builds its message from
 * NoApplicationText and the length of the whole list. Nothing here calls the audio system or keeps
 * state: callers pass in the rows, the states and the case folding.
 */
#include "ApplicationList.h"

#include <algorithm>

#include "Outcome.h"

namespace ardune_tool {
namespace {

const char* const kExecutableExtension = ".exe";

// E_NOTIMPL, which the audio system's session calls answer where it has no sessions (Wine's).
constexpr std::uint32_t kNotImplemented = 0x80004001u;
constexpr std::uint32_t kElementNotFound = 0x80070490u;

std::string ShownName(const ListedApplication& application) {
    return application.name.empty() ? "(no name)" : application.name;
}

std::string ShownState(const std::optional<VolumeState>& state) {
    return state ? DescribeState(*state) : "cannot be read";
}

std::string ListedCount(std::size_t count) {
    return "ardune apps lists " + (count == 0 ? std::string("none") : std::to_string(count));
}

std::string Processes(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " process" : " processes");
}

}  // namespace

std::vector<std::string> ApplicationLines(const std::vector<ApplicationRow>& rows) {
    std::vector<Row> cells;
    for (const ApplicationRow& row : rows) {
        cells.push_back({std::to_string(row.application.processId), ShownName(row.application),
                         ShownState(row.state)});
    }
    return AlignColumns(cells);
}

std::string NoApplicationText(const ApplicationArgument& argument) {
    return "no application " + (argument.processId
                                    ? "has the process id " + std::to_string(*argument.processId)
                                    : "is named '" + argument.name + "'");
}

bool NamesApplication(const ApplicationArgument& argument, const ListedApplication& application,
                      FoldCase fold) {
    // A process id decides alone: when one is given, the name in the argument is not looked at.
    if (argument.processId) {
        return application.processId == *argument.processId;
    }
    // A process that Windows would not name is reached by its id alone.
    if (application.name.empty() || argument.name.empty()) {
        return false;
    }
    // Both names are folded, but the extension is added as it stands, so fold must give lower
    // case. The extension goes on the given name only: "Player" finds "player.exe", while
    // "player.exe" does not find a process named "player".
    const std::string name = fold(application.name);
    const std::string given = fold(argument.name);
    return name == given || name == given + kExecutableExtension;
}

ApplicationChoice ChooseApplications(const std::vector<ListedApplication>& applications,
                                     const ApplicationArgument& argument, FoldCase fold) {
    ApplicationChoice choice;
    std::copy_if(applications.begin(), applications.end(), std::back_inserter(choice.applications),
                 [&](const ListedApplication& application) {
                     return NamesApplication(argument, application, fold);
                 });
    if (choice.applications.empty()) {
        choice.message =
            NoApplicationText(argument) + " (" + ListedCount(applications.size()) + ")";
    }
    return choice;
}

std::vector<std::string> ProcessStateLines(const std::vector<ApplicationRow>& rows) {
    std::vector<Row> cells;
    for (const ApplicationRow& row : rows) {
        cells.push_back({std::to_string(row.application.processId), ShownState(row.state)});
    }
    return AlignColumns(cells);
}

std::vector<std::string> StateLines(const std::vector<ApplicationRow>& rows) {
    // No rows at all also go to ProcessStateLines, so rows[0] is read only when it exists.
    if (rows.size() == 1) {
        return {ShownState(rows[0].state)};
    }
    return ProcessStateLines(rows);
}

bool MutedAfter(MuteChange change, const std::vector<VolumeState>& states) {
    switch (change) {
        case MuteChange::on:
            return true;
        case MuteChange::off:
            return false;
        case MuteChange::toggle:
            break;
    }
    // One muted and one unmuted process give true, so both end up muted; two muted ones give
    // false. An empty list counts as all muted and gives false.
    return !std::all_of(states.begin(), states.end(),
                        [](const VolumeState& state) { return state.muted; });
}

std::string ApplicationSummary(const ApplicationArgument& argument,
                               const std::vector<ListedApplication>& applications) {
    std::string name;
    // Only the first process is asked for its name; if that is empty, later ones are not tried.
    if (!applications.empty() && !applications.front().name.empty()) {
        name = applications.front().name;
    } else if (!argument.name.empty()) {
        name = argument.name;
    } else {
        name = "process " + std::to_string(argument.processId.value_or(0));
    }
    return name + ", " + Processes(applications.size());
}

std::string ProcessLine(unsigned int processId, const std::string& text) {
    // The id is not padded, since each line is made alone: ids of different lengths do not line up
    // as they do in ProcessStateLines.
    return std::to_string(processId) + "  " + text;
}

const char* ListFailureText(std::int32_t result) {
    // The codes have their top bit set, so the signed result is negative; the cast makes it
    // comparable with the unsigned constants.
    switch (static_cast<std::uint32_t>(result)) {
        case kNotImplemented:
            return kNoSessionsText;
        case kElementNotFound:
            return kNoDeviceText;
        default:
            break;
    }
    return kCannotListApplicationsText;
}

}  // namespace ardune_tool
