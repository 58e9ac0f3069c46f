#include "ApplicationList.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "Outcome.h"

namespace ardune_tool {
namespace {

using Lines = std::vector<std::string>;
using ProcessIds = std::vector<unsigned int>;

std::string AsciiLowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

ApplicationArgument ByName(const std::string& name) {
    return ApplicationArgument{std::nullopt, name};
}

ApplicationArgument ById(unsigned int processId) {
    return ApplicationArgument{processId, {}};
}

// A browser of three processes, one of them named in other letters' case, a player, a program
// without the extension, one whose name holds another's, and one that Windows would not name.
std::vector<ListedApplication> Applications() {
    return {
        {120, "browser.exe"},
        {356, "Player.exe"},
        {1044, "BROWSER.EXE"},
        {1200, "browser.exe"},
        {2010, "tool"},
        {3300, "player.exe.exe"},
        {4000, ""},
        {4104, "myplayer.exe"},
    };
}

ProcessIds IdsOf(const std::vector<ListedApplication>& applications) {
    ProcessIds ids;
    for (const ListedApplication& application : applications) {
        ids.push_back(application.processId);
    }
    return ids;
}

// The columns line up by characters, not bytes; a process without a name or a state says so
// without breaking them.
TEST(ApplicationListTest, ListsEachApplicationOnALineInAlignedColumns) {
    const std::vector<ApplicationRow> rows = {
        {{120, "browser.exe"}, VolumeState{35, false}},
        {{10008, "lecteur-été.exe"}, VolumeState{100, true}},
        {{4000, ""}, std::nullopt},
    };
    EXPECT_EQ(ApplicationLines(rows), (Lines{
                                          "120    browser.exe      level 35, muted no",
                                          "10008  lecteur-été.exe  level 100, muted yes",
                                          "4000   (no name)        cannot be read",
                                      }));
    EXPECT_EQ(ApplicationLines({}), Lines{});
}

// A name is the whole file name, whatever its case, or the file name without its ".exe": never a
// part of it, nor the file name with ".exe" taken off twice. A process id names its process alone.
TEST(ApplicationListTest, ANameIsTheFileNameWithOrWithoutItsExtension) {
    struct ChoiceCase {
        ApplicationArgument argument;
        ProcessIds chosen;
    };
    const ChoiceCase cases[] = {
        {ByName("browser"), {120, 1044, 1200}},
        {ByName("BROWSER.exe"), {120, 1044, 1200}},
        {ByName("player"), {356}},
        {ByName("PLAYER.EXE"), {356, 3300}},
        {ByName("player.exe.exe"), {3300}},
        {ByName("tool"), {2010}},
        {ByName("MyPlayer"), {4104}},
        {ById(1044), {1044}},
        {ById(4000), {4000}},
        {ByName("browse"), {}},
        {ByName("browser.ex"), {}},
        {ByName("rowser.exe"), {}},
        {ByName("tool.exe"), {}},
        {ByName(" player"), {}},
        {ByName("player.exe "), {}},
        {ByName(".exe"), {}},
        {ByName("(no name)"), {}},
        {ById(0), {}},
        {ById(121), {}},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.argument.processId ? std::to_string(*c.argument.processId)
                                          : "'" + c.argument.name + "'");
        const ApplicationChoice choice =
            ChooseApplications(Applications(), c.argument, AsciiLowerCase);
        EXPECT_EQ(IdsOf(choice.applications), c.chosen);
        EXPECT_EQ(choice.message.empty(), !c.chosen.empty()) << choice.message;
    }
}

TEST(ApplicationListTest, SaysWhyAnArgumentNamesNoApplication) {
    EXPECT_EQ(ChooseApplications(Applications(), ByName("Media Player"), AsciiLowerCase).message,
              "no application is named 'Media Player' (ardune apps lists 8)");
    EXPECT_EQ(ChooseApplications(Applications(), ById(7), AsciiLowerCase).message,
              "no application has the process id 7 (ardune apps lists 8)");
    EXPECT_EQ(ChooseApplications({{1, "a.exe"}}, ById(2), AsciiLowerCase).message,
              "no application has the process id 2 (ardune apps lists 1)");
    EXPECT_EQ(ChooseApplications({}, ByName("player"), AsciiLowerCase).message,
              "no application is named 'player' (ardune apps lists none)");
}

// One process prints its state as a device's get does; several, a line each, by process id.
TEST(ApplicationListTest, PrintsOneStateAloneAndSeveralByTheirProcessIds) {
    const std::vector<ApplicationRow> one = {{{356, "player.exe"}, VolumeState{35, false}}};
    EXPECT_EQ(StateLines(one), Lines{"level 35, muted no"});
    EXPECT_EQ(ProcessStateLines(one), Lines{"356  level 35, muted no"});
    const std::vector<ApplicationRow> several = {
        {{120, "browser.exe"}, VolumeState{35, false}},
        {{1044, "BROWSER.EXE"}, std::nullopt},
        {{1200, "browser.exe"}, VolumeState{0, true}},
    };
    const Lines lines = {
        "120   level 35, muted no",
        "1044  cannot be read",
        "1200  level 0, muted yes",
    };
    EXPECT_EQ(StateLines(several), lines);
    EXPECT_EQ(ProcessStateLines(several), lines);
}

// The processes of a name are muted as one application: toggle mutes them all unless every one
// is muted, so that a process muted on its own does not keep the others sounding.
TEST(ApplicationListTest, TogglesSeveralProcessesAsOne) {
    const VolumeState muted{50, true};
    const VolumeState sounding{50, false};
    struct MuteCase {
        MuteChange change;
        std::vector<VolumeState> states;
        bool mutedAfter;
    };
    const MuteCase cases[] = {
        {MuteChange::toggle, {sounding}, true},
        {MuteChange::toggle, {muted}, false},
        {MuteChange::toggle, {muted, sounding, muted}, true},
        {MuteChange::toggle, {sounding, sounding}, true},
        {MuteChange::toggle, {muted, muted}, false},
        {MuteChange::on, {muted, muted}, true},
        {MuteChange::on, {sounding}, true},
        {MuteChange::off, {sounding, sounding}, false},
        {MuteChange::off, {muted, sounding}, false},
    };
    for (const MuteCase& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.change)) + " on " +
                     std::to_string(c.states.size()) + " processes");
        EXPECT_EQ(MutedAfter(c.change, c.states), c.mutedAfter);
    }
}

TEST(ApplicationListTest, SummarisesTheWatchedProcesses) {
    EXPECT_EQ(ApplicationSummary(ByName("BROWSER"), {{120, "browser.exe"}, {1044, "BROWSER.EXE"}}),
              "browser.exe, 2 processes");
    EXPECT_EQ(ApplicationSummary(ById(356), {{356, "Player.exe"}}), "Player.exe, 1 process");
    // With none left (after a new default output, say), or a process without a name.
    EXPECT_EQ(ApplicationSummary(ByName("player"), {}), "player, 0 processes");
    EXPECT_EQ(ApplicationSummary(ById(4000), {{4000, ""}}), "process 4000, 1 process");
    EXPECT_EQ(ApplicationSummary(ById(356), {}), "process 356, 0 processes");
    EXPECT_EQ(ProcessLine(356, "removed"), "356  removed");
}

// A system without sessions is told apart from one without a default output and from any other
// refusal of the list.
TEST(ApplicationListTest, NamesWhyTheApplicationsCannotBeListed) {
    EXPECT_STREQ(ListFailureText(static_cast<std::int32_t>(0x80004001u)), kNoSessionsText);
    EXPECT_STREQ(ListFailureText(static_cast<std::int32_t>(0x80070490u)), kNoDeviceText);
    EXPECT_STREQ(ListFailureText(static_cast<std::int32_t>(0x8007000Eu)),
                 kCannotListApplicationsText);
    EXPECT_STREQ(ListFailureText(ARDUNE_E_NOT_INITIALISED), kCannotListApplicationsText);
}

}  // namespace
}  // namespace ardune_tool
