// What a host sees after it passed a bad place to an export that writes one and caught the fault,
// as Python's ctypes and AutoHotkey's DllCall catch it: the call is abandoned where it faulted and
// every frame between the fault and the host's guard is unwound without running any of the
// DLL's own clean-up. The library must not be left counting the call as still running: later
// calls work, device switches are followed and what they replaced is given back, and the
// teardown returns. The same for a bad place given as a device's id, which the library reads, and
// for the functions of an application that plays on the default output.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "AppProcess.h"
#include "Ardune.h"
#include "ArduneLibrary.h"
#include "Check.h"
#include "Expectations.h"
#include "HostWindow.h"
#include "Scenarios.h"
#include "fake/FakeSetUp.h"

namespace e2e {

namespace {

// A place that no process has mapped: the first page is never accessible.
constexpr std::uintptr_t kBadPlace = 0x10;

// The guard of ArduneFaultGuard.dll (fault-guard/FaultGuard.c): the function's result, or -1
// with the code of the exception it raised in `caught`.
using GuardedCall = int(__cdecl*)(const void* function, std::uintptr_t first, std::uintptr_t second,
                                  std::uintptr_t third, std::uintptr_t fourth,
                                  unsigned long* caught);

struct BadPlaceCall {
    const char* label;
    Export which;
    std::uintptr_t first;
    std::uintptr_t second;
    std::uintptr_t third;
    std::uintptr_t fourth;
};

// The third device's id, a place for a list's size and room for the lists, all good.
const wchar_t kThirdId[] = L"{fake}.third";
unsigned goodSize = 0;
wchar_t goodList[4096];
unsigned goodIds[4096];

std::uintptr_t Word(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

const std::uintptr_t kThird = Word(kThirdId);
const std::uintptr_t kGoodSize = Word(&goodSize);
const std::uintptr_t kGoodList = Word(goodList);
const std::uintptr_t kGoodIds = Word(goodIds);

// Every export that writes to a place of the host's, given the bad place, and those that read a
// device's id, given the bad place as the id.
const BadPlaceCall kBadPlaceCalls[] = {
    {"Ardune_GetMute(0x10)", Export::GetMute, kBadPlace, 0, 0, 0},
    {"Ardune_GetVolumeLevel(0x10)", Export::GetVolumeLevel, kBadPlace, 0, 0, 0},
    {"Ardune_GetMicrophoneMute(0x10)", Export::GetMicrophoneMute, kBadPlace, 0, 0, 0},
    {"Ardune_GetMicrophoneVolumeLevel(0x10)", Export::GetMicrophoneVolumeLevel, kBadPlace, 0, 0, 0},
    {"Ardune_GetDeviceName(0, 0x10, ...)", Export::GetDeviceName, 0, kBadPlace,
     ARDUNE_DEVICE_NAME_CAPACITY, 0},
    {"Ardune_GetDeviceName(1, 0x10, ...)", Export::GetDeviceName, 1, kBadPlace,
     ARDUNE_DEVICE_NAME_CAPACITY, 0},
    {"Ardune_GetDefaultDeviceId(0, 0x10, ...)", Export::GetDefaultDeviceId, 0, kBadPlace,
     ARDUNE_DEVICE_ID_CAPACITY, 0},
    {"Ardune_GetDefaultDeviceId(1, 0x10, ...)", Export::GetDefaultDeviceId, 1, kBadPlace,
     ARDUNE_DEVICE_ID_CAPACITY, 0},
    {"Ardune_GetDeviceVolumeLevel(third, 0x10)", Export::GetDeviceVolumeLevel, kThird, kBadPlace, 0,
     0},
    {"Ardune_GetDeviceMute(third, 0x10)", Export::GetDeviceMute, kThird, kBadPlace, 0, 0},
    {"Ardune_GetDeviceNameById(third, 0x10, ...)", Export::GetDeviceNameById, kThird, kBadPlace,
     ARDUNE_DEVICE_NAME_CAPACITY, 0},
    {"Ardune_ListDevices(0, 0x10, 4096, ...)", Export::ListDevices, 0, kBadPlace, 4096, kGoodSize},
    {"Ardune_ListDevices(1, ..., 4096, 0x10)", Export::ListDevices, 1, kGoodList, 4096, kBadPlace},
    {"Ardune_GetDeviceVolumeLevel(0x10, ...)", Export::GetDeviceVolumeLevel, kBadPlace, kGoodSize,
     0, 0},
    {"Ardune_SetDeviceMute(0x10, 1)", Export::SetDeviceMute, kBadPlace, 1, 0, 0},
    {"Ardune_RegisterDevice(0x10, ...)", Export::RegisterDevice, kBadPlace, 0x1234, WM_APP, 0},
    {"Ardune_UnregisterDevice(0x10, ...)", Export::UnregisterDevice, kBadPlace, 0x1234, WM_APP, 0},
};

// The functions of applications that write to a place of the host's, for the process that plays on
// the default output, whose id is known once it runs.
std::vector<BadPlaceCall> WithApplicationCalls(std::uintptr_t player) {
    std::vector<BadPlaceCall> calls(std::begin(kBadPlaceCalls), std::end(kBadPlaceCalls));
    calls.insert(calls.end(),
                 {
                     {"Ardune_GetApplicationVolumeLevel(player, 0x10)",
                      Export::GetApplicationVolumeLevel, player, kBadPlace, 0, 0},
                     {"Ardune_GetApplicationMute(player, 0x10)", Export::GetApplicationMute, player,
                      kBadPlace, 0, 0},
                     {"Ardune_GetApplicationName(player, 0x10, ...)", Export::GetApplicationName,
                      player, kBadPlace, ARDUNE_DEVICE_NAME_CAPACITY, 0},
                     {"Ardune_ListApplications(0x10, 4096, ...)", Export::ListApplications,
                      kBadPlace, 4096, kGoodSize, 0},
                     {"Ardune_ListApplications(..., 4096, 0x10)", Export::ListApplications,
                      kGoodIds, 4096, kBadPlace, 0},
                 });
    return calls;
}

void CallWithBadPlaces(ArduneLibrary& library, GuardedCall guard,
                       const std::vector<BadPlaceCall>& calls) {
    for (const BadPlaceCall& call : calls) {
        const auto function = reinterpret_cast<const void*>(
            GetProcAddress(library.Module(), InfoOf(call.which).name));
        unsigned long caught = 0;
        const int result =
            guard(function, call.first, call.second, call.third, call.fourth, &caught);
        CheckEqual(caught, EXCEPTION_ACCESS_VIOLATION,
                   std::string(call.label) + ": the exception that the host caught");
        CheckEqual(result, -1, std::string(call.label) + ": the guard's answer");
    }
}

bool NothingHeldOn(FakeDevice& device) {
    return device.OutsideReferences() == 0 && device.Volume().OutsideReferences() == 0 &&
           device.Sessions().OutsideReferences() == 0;
}

// Whether every reference on the replaced devices came back within the time: checked once a
// round, with a call into the library in between, which a library may give back on.
bool ReplacedGivenBack(FakeSetUp& fake) {
    for (DWORD waited = 0; waited < kArrivalTimeoutMs; waited += 50) {
        if (NothingHeldOn(fake.audio.First()) && NothingHeldOn(fake.audio.FirstMicrophone())) {
            return true;
        }
        unsigned level = 0;
        fake.library.GetVolumeLevel(&level);
        fake.library.GetMicrophoneVolumeLevel(&level);
        Sleep(50);
    }
    return false;
}

DWORD WINAPI TearDown(void* library) {
    static_cast<ArduneLibrary*>(library)->DeInit();
    return 0;
}

// Ardune_DeInit on a thread of its own, waited for a while: a teardown that waits for calls that
// never end would hang the scenario.
bool DeInitReturns(ArduneLibrary& library) {
    const HANDLE thread = CreateThread(nullptr, 0, &TearDown, &library, 0, nullptr);
    if (thread == nullptr) {
        return false;
    }
    const bool returned = WaitForSingleObject(thread, kArrivalTimeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return returned;
}

// A device by its id, the lists and a device's registration work after the faults.
void CheckDevicesAfterTheFaults(FakeSetUp& fake) {
    ArduneLibrary& library = fake.library;
    unsigned level = kUnwritten;
    CheckEqual(library.GetDeviceVolumeLevel(kThirdId, &level), 1,
               "GetDeviceVolumeLevel(third) after the faults");
    CheckEqual(level, 50u, "the third's level after the faults");
    CheckEqual(ListedIds(library, 0, "after the faults").size(), 3u, "outputs listed");
    HostWindow window;
    CheckEqual(library.RegisterDevice(kThirdId, window.Handle(), kVolumeMessage), 1,
               "RegisterDevice(third) after the faults");
    fake.audio.Third().Volume().ChangeFromOutside(0.45f, true);
    fake.audio.WaitForReports();
    window.WaitFor(kVolumeMessage, 1, kArrivalTimeoutMs);
    CheckVolumeMessages(window, kVolumeMessage, {VolumeWord(45, true)},
                        "the third's window registered after the faults");
    CheckEqual(library.UnregisterDevice(nullptr, nullptr, ARDUNE_ALL_MESSAGES), 1,
               "UnregisterDevice of every device after the faults");
}

// The player's level, the list and a registration of applications work after the faults.
void CheckApplicationsAfterTheFaults(FakeSetUp& fake, FakeSession& session, unsigned player) {
    ArduneLibrary& library = fake.library;
    unsigned level = kUnwritten;
    CheckEqual(library.GetApplicationVolumeLevel(player, &level), 1,
               "GetApplicationVolumeLevel(player) after the faults");
    CheckEqual(level, 40u, "the player's level after the faults");
    unsigned ids[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
    unsigned count = kUnwritten;
    CheckEqual(library.ListApplications(ids, 4, &count), 1, "ListApplications after the faults");
    Check(count == 1 && ids[0] == player, "the player alone listed after the faults");
    HostWindow window;
    CheckEqual(library.RegisterApplications(window.Handle(), kVolumeMessage, kOtherVolumeMessage),
               1, "RegisterApplications after the faults");
    session.ChangeFromOutside(0.45f, true);
    fake.audio.WaitForReports();
    window.WaitFor(kVolumeMessage, 1, kArrivalTimeoutMs);
    CheckEqual(window.CountOf(kVolumeMessage), 1u, "the player's volume messages after the faults");
    CheckEqual(library.UnregisterApplications(nullptr, ARDUNE_ALL_MESSAGES, 0), 1,
               "UnregisterApplications of every registration after the faults");
}

void BadPlaces() {
    AppProcess player(L"player.exe");
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    if (!Check(player.Started(), "the player started")) {
        return;
    }
    FakeSession& session = fake.audio.First().Sessions().AddSession(player.Id(), 0.4f);
    const HMODULE guardModule = LoadLibraryW(L"ArduneFaultGuard.dll");
    const auto guard = reinterpret_cast<GuardedCall>(reinterpret_cast<void*>(
        guardModule != nullptr ? GetProcAddress(guardModule, "GuardedCall") : nullptr));
    if (!Check(guard != nullptr, "GuardedCall of ArduneFaultGuard.dll")) {
        return;
    }
    fake.audio.First().Volume().ChangeFromOutside(0.3f, false);
    fake.audio.Second().Volume().ChangeFromOutside(0.6f, false);
    fake.audio.FirstMicrophone().Volume().ChangeFromOutside(0.4f, false);
    fake.audio.SecondMicrophone().Volume().ChangeFromOutside(0.7f, false);
    fake.audio.WaitForReports();
    // Without a target window, the library follows the output's switches by itself, as it does
    // the microphone's.
    CheckEqual(library.Init(), 1, "Init");

    CallWithBadPlaces(library, guard, WithApplicationCalls(player.Id()));

    CheckLevel(library, 30, "after the faults");
    CheckMute(library, 0, "after the faults");
    CheckMicrophoneLevel(library, 40, "after the faults");
    CheckMicrophoneMute(library, 0, "after the faults");
    CheckName(library, 0, kFirstName, "after the faults");
    CheckName(library, 1, kFirstMicrophoneName, "after the faults");
    CheckDevicesAfterTheFaults(fake);
    CheckApplicationsAfterTheFaults(fake, session, player.Id());

    fake.audio.Enumerator().SetDefault(&fake.audio.Second(), true);
    fake.audio.Enumerator().SetDefaultCapture(&fake.audio.SecondMicrophone(), true);
    fake.audio.WaitForReports();
    CheckLevel(library, 60, "after the output's switch");
    CheckMicrophoneLevel(library, 70, "after the microphone's switch");
    Check(ReplacedGivenBack(fake),
          "every reference on the replaced output and microphone given back within " +
              std::to_string(kArrivalTimeoutMs) + " ms");

    if (!Check(DeInitReturns(library),
               "Ardune_DeInit returned within " + std::to_string(kArrivalTimeoutMs) + " ms")) {
        // The teardown is stuck inside the DLL: nothing can be unloaded or checked after it.
        std::printf("FAIL: %d failed check(s)\n", FailureCount());
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
    }
    fake.audio.CheckEverythingGivenBack();
    FreeLibrary(guardModule);
}

const Scenario kScenarios[] = {
    {"fake-bad-places", BadPlaces},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* BadPlaceScenarios() {
    return kScenarios;
}

}  // namespace e2e
