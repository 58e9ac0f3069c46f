// Every application as the tool shows it and chooses among them: the lines of ardune apps, the
// processes that ardune app APPLICATION names, what a change of the mute state does to several of
// them at once, and the lines of ardune app APPLICATION watch. Plain C++ on what the library
// listed, so that the native build tests it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Columns.h"
#include "CommandLine.h"
#include "VolumeText.h"

namespace ardune_tool {

// One application: a process with a session on the default output, its name in UTF-8.
struct ListedApplication {
    unsigned int processId = 0;
    std::string
        name;  // the executable's file name, "player.exe"; empty when Windows would not tell
};

// A line of ardune apps.
struct ApplicationRow {
    ListedApplication application;
    std::optional<VolumeState> state;  // nothing when it could not be read
};

// One line an application, in aligned columns two spaces apart: the process id, the name, and the
// level and mute state:
//   1234   player.exe  level 35, muted no
//   10008  (no name)   cannot be read
std::vector<std::string> ApplicationLines(const std::vector<ApplicationRow>& rows);

// Whether the argument names the application: by its process id, or by its file name, whatever
// the case of its letters, with or without ".exe".
bool NamesApplication(const ApplicationArgument& argument, const ListedApplication& application,
                      FoldCase fold);

// What the argument of ardune app named: every process of that name, or the one of that id.
struct ApplicationChoice {
    std::vector<ListedApplication> applications;  // in the list's order; empty when none matched
    std::string message;                          // when none did: the usage error
};

// "no application has the process id 1234", "no application is named 'player'".
std::string NoApplicationText(const ApplicationArgument& argument);

// The applications that the argument names, or the usage error that says none does:
// "no application has the process id 1234 (ardune apps lists 3)",
// "no application is named 'player' (ardune apps lists none)".
ApplicationChoice ChooseApplications(const std::vector<ListedApplication>& applications,
                                     const ApplicationArgument& argument, FoldCase fold);

// The state of each process, its process id first, in aligned columns, "1234  level 35, muted no";
// "cannot be read" for a state that could not be.
std::vector<std::string> ProcessStateLines(const std::vector<ApplicationRow>& rows);

// What get, set and mute print: for one process its state alone, "level 35, muted no", as for a
// device; for several, ProcessStateLines.
std::vector<std::string> StateLines(const std::vector<ApplicationRow>& rows);

// The mute state that mute on, off or toggle gives the chosen processes, taken as one
// application, as the library takes the sessions of one process: toggle mutes them all unless
// every one is muted already, and then unmutes them all.
bool MutedAfter(MuteChange change, const std::vector<VolumeState>& states);

// What the watch of ardune app prints first and after a new default output: the application's
// name and how many of its processes there are, "player.exe, 2 processes". The name is the first
// process's, else the name as given, else "process 1234".
std::string ApplicationSummary(const ApplicationArgument& argument,
                               const std::vector<ListedApplication>& applications);

// One line of the watch about one process, "1234  volume 35, muted yes", "1234  removed".
std::string ProcessLine(unsigned int processId, const std::string& text);

// The failure of listing the applications, without its reason: a system that offers no sessions
// (it answers E_NOTIMPL), no default output, or any other refusal.
const char* ListFailureText(std::int32_t result);

}  // namespace ardune_tool
