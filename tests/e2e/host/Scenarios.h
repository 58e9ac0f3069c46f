// The scenarios that a host process can run, one per process: the DLL's one-time state starts
// fresh with every process.
#pragma once

#include <windows.h>

namespace e2e {

struct Scenario {
    const char* name;
    void (*run)();
    // How long it may run before the host's watchdog ends it as hung.
    DWORD watchdogMs = 60000;
};

// The messages that the scenarios ask for.
constexpr UINT kDefaultDeviceMessage = WM_APP + 1;
constexpr UINT kVolumeMessage = WM_APP + 2;
constexpr UINT kOtherVolumeMessage = WM_APP + 3;

// How long a scenario waits for something that should happen, and how long it watches for
// something that should not.
constexpr DWORD kArrivalTimeoutMs = 10000;
constexpr DWORD kQuietPeriodMs = 500;

// Each returns the scenarios of one file, ending with an entry whose name is null.
const Scenario* ExportScenarios();
const Scenario* WineScenarios();
const Scenario* FakeScenarios();
const Scenario* ContainmentScenarios();
const Scenario* UnloadScenarios();
const Scenario* ExitScenarios();
const Scenario* HostMendScenarios();
const Scenario* LoadScenarios();
const Scenario* NoMemoryScenarios();
const Scenario* BadPlaceScenarios();
const Scenario* DeviceScenarios();
const Scenario* WineDeviceScenarios();
const Scenario* AppScenarios();
const Scenario* FakeSessionScenarios();
const Scenario* FakeDllScenarios();

}  // namespace e2e
