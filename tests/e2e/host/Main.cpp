// An end-to-end host: runs the scenario named on its command line against the real DLL and exits
// with 0 when every check held.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "Check.h"
#include "Scenarios.h"

namespace {

// A scenario that hangs is a failure of its own: the host says so and ends, rather than leaving
// the suite to kill it without a word.
DWORD WINAPI Watchdog(void* scenario) {
    const DWORD limitMs = static_cast<const e2e::Scenario*>(scenario)->watchdogMs;
    Sleep(limitMs);
    std::printf("FAIL: the scenario did not end within %lu ms\n",
                static_cast<unsigned long>(limitMs));
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

// Wine 8 itself crashes (a SIGSEGV in its own code, status 139) a process whose exit finds one of
// its threads still starting, such as the one its audio system starts as a device client
// registers: seen in 7 of 600 runs of a program that registers one and exits at once, and in none
// of 600 that waited 300 ms before exiting. (A fault of the DLL's ends a process with status 5.)
constexpr DWORD kLetWinesThreadsStartMs = 300;

const e2e::Scenario* Find(const char* name) {
    for (const auto* group :
         {e2e::ExportScenarios(), e2e::WineScenarios(), e2e::FakeScenarios(),
          e2e::ContainmentScenarios(), e2e::UnloadScenarios(), e2e::ExitScenarios(),
          e2e::HostMendScenarios(), e2e::LoadScenarios(), e2e::NoMemoryScenarios(),
          e2e::BadPlaceScenarios(), e2e::DeviceScenarios(), e2e::WineDeviceScenarios(),
          e2e::AppScenarios(), e2e::FakeSessionScenarios(), e2e::FakeDllScenarios()}) {
        for (const e2e::Scenario* scenario = group; scenario->name != nullptr; ++scenario) {
            if (std::strcmp(scenario->name, name) == 0) {
                return scenario;
            }
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const e2e::Scenario* scenario = argc == 2 ? Find(argv[1]) : nullptr;
    if (scenario == nullptr) {
        std::fprintf(stderr, "usage: ardune_e2e_host SCENARIO (unknown or missing scenario)\n");
        return 2;
    }
    CloseHandle(
        CreateThread(nullptr, 0, &Watchdog, const_cast<e2e::Scenario*>(scenario), 0, nullptr));
    std::printf("scenario %s\n", scenario->name);
    scenario->run();
    const int failures = e2e::FailureCount();
    std::printf("%s: %d failed check(s)\n", failures == 0 ? "PASS" : "FAIL", failures);
    std::fflush(stdout);
    Sleep(kLetWinesThreadsStartMs);
    return failures == 0 ? 0 : 1;
}
