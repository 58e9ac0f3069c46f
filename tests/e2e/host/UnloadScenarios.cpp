// Unloading the DLL as hosts do, with the real loader: without a teardown while the platform
// still reports, after a teardown that had to leave the device client registered, and over and
// over in one process. The platform's reports come from the fake audio system, which holds every
// callback object it was given and calls it when asked to.
#include <windows.h>

#include <string>

#include "ArduneLibrary.h"
#include "Check.h"
#include "ComApartment.h"
#include "HostWindow.h"
#include "PlugIn.h"
#include "Scenarios.h"
#include "fake/FakeAudio.h"
#include "fake/FakeSetUp.h"

namespace e2e {

namespace {

constexpr wchar_t kDllName[] = L"Ardune.dll";

// A teardown inside a DllMain gives its reference on the module back through the thread pool, so
// the module goes a moment after the host's FreeLibrary.
constexpr DWORD kUnloadTimeoutMs = 5000;

bool StillLoaded() {
    return GetModuleHandleW(kDllName) != nullptr;
}

bool WaitUntilUnloaded() {
    for (DWORD waited = 0; StillLoaded() && waited < kUnloadTimeoutMs; ++waited) {
        Sleep(1);
    }
    return !StillLoaded();
}

// Every kind of report the platform makes, each reaching whatever callback object of the DLL
// the fake still holds.
void ReportEverything(FakeAudio& audio) {
    audio.First().Volume().ChangeFromOutside(0.3f, true);
    audio.Enumerator().SetDefault(&audio.Second(), true);
    audio.Enumerator().ChangeState(audio.First(), DEVICE_STATE_NOTPRESENT);
    audio.Second().Volume().ChangeFromOutside(0.6f, false);
    audio.WaitForReports();
}

// The host unloads the DLL with windows registered and never tears it down: the library keeps
// its code loaded, so the reports that follow still run in it, and still reach the windows.
void UnloadWithoutTeardown() {
    FakeSetUp fake;
    HostWindow target;
    HostWindow listener;
    CheckEqual(fake.library.InitEx(target.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
    CheckEqual(fake.library.Register(listener.Handle(), kVolumeMessage), 1, "Register");
    fake.library.Unload();
    Check(StillLoaded(), "the DLL stays loaded after FreeLibrary without a teardown");
    ReportEverything(fake.audio);
    Check(listener.WaitFor(kVolumeMessage, 1, kArrivalTimeoutMs),
          "the volume report reached the registered window after the unload");
    Check(target.WaitFor(kDefaultDeviceMessage, 1, kArrivalTimeoutMs),
          "the default-device report reached the target window after the unload");
}

// The platform refuses to unregister the device client, so the teardown leaves it alive; the host
// unloads the DLL, and the platform goes on reporting to the client.
void UnloadAfterRefusedUnregister() {
    FakeSetUp fake;
    HostWindow target;
    HostWindow listener;
    CheckEqual(fake.library.InitEx(target.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
    CheckEqual(fake.library.Register(listener.Handle(), kVolumeMessage), 1, "Register");
    fake.audio.Enumerator().RefuseUnregistering();
    fake.library.DeInit();
    CheckEqual(fake.audio.Enumerator().ClientCount(), 1u, "clients the fake kept registered");
    fake.library.Unload();
    Check(StillLoaded(), "the DLL stays loaded after a teardown that left its client registered");
    ReportEverything(fake.audio);
    Sleep(kQuietPeriodMs);
    CheckEqual(target.Received().size(), 0u, "messages at the target window after the teardown");
    CheckEqual(listener.Received().size(), 0u, "messages at the listener after the teardown");
}

// A teardown, then the host's FreeLibrary: the DLL leaves the process there and then, as hosts
// expect of a DLL they unload (to replace its file, say), and the next LoadLibrary gets a new copy.
void UnloadAtOnceAfterTeardown() {
    FakeSetUp fake;
    HostWindow listener;
    CheckEqual(fake.library.Init(), 1, "Init");
    CheckEqual(fake.library.Register(listener.Handle(), kVolumeMessage), 1, "Register");
    fake.library.DeInit();
    fake.library.Unload();
    Check(!StillLoaded(), "the DLL left the process at the host's FreeLibrary after a teardown");
    ArduneLibrary again;
    CheckEqual(again.Init(), 1, "Init of the DLL loaded again");
    again.DeInit();
    again.Unload();
    Check(!StillLoaded(), "the DLL loaded again left at its FreeLibrary");
    fake.audio.CheckEverythingGivenBack();
}

// A plug-in that tears the library down from its own DllMain as it is unloaded, inside the
// loader's lock: the library lets go of its module from elsewhere, and leaves with the plug-in.
void TeardownInsidePlugInUnload() {
    ComApartment com;
    FakeAudio audio;
    const HMODULE plugIn = LoadPlugInAndInitialise();
    if (plugIn == nullptr) {
        return;
    }
    FreeLibrary(plugIn);
    Check(WaitUntilUnloaded(), "the DLL left the process within " +
                                   std::to_string(kUnloadTimeoutMs) +
                                   " ms of the plug-in's unload");
    audio.CheckEverythingGivenBack();
}

// The fake's volume control keeps its reference on the DLL's volume callback past the teardown,
// as a platform may while a delivery is in flight, and gives it back only after the host's
// FreeLibrary: that Release runs in the DLL, which must still be there, and leave afterwards.
void LateReleaseAfterUnload() {
    FakeSetUp fake;
    HostWindow listener;
    CheckEqual(fake.library.Init(), 1, "Init");
    CheckEqual(fake.library.Register(listener.Handle(), kVolumeMessage), 1, "Register");
    FakeEndpointVolume& volume = fake.audio.First().Volume();
    volume.KeepUnregisteredCallbacks();
    fake.library.DeInit();
    CheckEqual(volume.KeptCallbackCount(), 1u, "volume callbacks the fake still holds");
    fake.library.Unload();
    Check(StillLoaded(), "the DLL stays loaded while the fake holds its volume callback");
    volume.ReleaseKeptCallbacks();
    fake.audio.WaitForReports();
    Check(WaitUntilUnloaded(), "the DLL left the process within " +
                                   std::to_string(kUnloadTimeoutMs) + " ms of the late release");
    fake.audio.CheckEverythingGivenBack();
}

// A plug-in tears the library down from its DllMain as it is unloaded, inside the loader's lock,
// while the fake's report thread is inside the library's default-device report and waits for
// that lock. The teardown gives up waiting for the report and returns; the report then runs to
// its end in what the teardown left alive, and the DLL stays loaded for good.
constexpr DWORD kPlugInUnloadWatchdogMs = 30000;

void TeardownInsidePlugInUnloadDuringReport() {
    ComApartment com;
    // What the teardown left alive holds the fake's objects for good, as it would the platform's,
    // and its release work may still give some back after this scenario: the fake outlives it.
    FakeAudio& audio = *new FakeAudio;
    const HMODULE plugIn = LoadPlugInAndInitialise();
    if (plugIn == nullptr) {
        return;
    }
    const std::wstring unloadingName =
        L"ArduneExitHelper.Unloading." + std::to_wstring(GetCurrentProcessId());
    const HANDLE unloading = CreateEventW(nullptr, TRUE, FALSE, unloadingName.c_str());
    const HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    audio.Enumerator().NeedLoaderInGetDevice(entered, unloading);
    audio.Enumerator().SetDefault(&audio.Second(), true);
    if (!Check(WaitForSingleObject(entered, kArrivalTimeoutMs) == WAIT_OBJECT_0,
               "the report thread is inside the library's report")) {
        return;
    }
    const ULONGLONG before = GetTickCount64();
    FreeLibrary(plugIn);
    Note("the plug-in's FreeLibrary returned after " + std::to_string(GetTickCount64() - before) +
         " ms");
    Check(WaitForSingleObject(unloading, 0) == WAIT_OBJECT_0,
          "the plug-in's DllMain ran the teardown inside its unload");
    audio.WaitForReports();
    Check(StillLoaded(), "the DLL stays loaded after a teardown that left a report running");
    CloseHandle(entered);
    CloseHandle(unloading);
}

// What a process has used up of what a DLL can take without giving it back: TLS indexes, handles
// and committed memory. Each is read as the next one to be handed out, or the total committed.
struct ProcessUse {
    DWORD nextTlsIndex;
    UINT_PTR nextHandle;
    SIZE_T committedKb;
    SIZE_T heapBytesInUse;
};

// The blocks in use on every heap of the process: the C run time's, the process heap, Wine's own.
SIZE_T HeapBytesInUse() {
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    SIZE_T total = 0;
    for (DWORD index = 0; index < count && index < 64; ++index) {
        if (!HeapLock(heaps[index])) {
            continue;
        }
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[index], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
                total += entry.cbData;
            }
        }
        HeapUnlock(heaps[index]);
    }
    return total;
}

ProcessUse MeasureProcessUse() {
    ProcessUse use{};
    use.nextTlsIndex = TlsAlloc();
    TlsFree(use.nextTlsIndex);
    // The handle table gives out the lowest free entry.
    const HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    use.nextHandle = reinterpret_cast<UINT_PTR>(probe);
    CloseHandle(probe);
    MEMORY_BASIC_INFORMATION region{};
    for (const char* address = nullptr;
         VirtualQuery(address, &region, sizeof region) == sizeof region;
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            use.committedKb += region.RegionSize / 1024;
        }
    }
    use.heapBytesInUse = HeapBytesInUse();
    return use;
}

constexpr int kCycles = 10000;
// Measured: 25 to 40 s for the 10,000 cycles under Wine on an idle machine.
constexpr DWORD kLoopWatchdogMs = 240000;
constexpr int kWarmUpCycles = 50;
// What the process may take on once in a while of its own: an entry of its handle table (a
// thread-pool thread coming or going) or a block of its heap. A loss in every cycle is 10,000.
constexpr UINT_PTR kHandleValueStep = 4;
constexpr UINT_PTR kHandleSlack = 16 * kHandleValueStep;
constexpr SIZE_T kMemorySlackKb = 64;
// The rest of the process (Wine's own DLLs, the fake's threads) may take a TLS index of its own
// while the cycles run: seen once, one index, on a loaded machine. A DLL that kept one in every
// cycle would run the process out of them after about 1,080 cycles.
constexpr DWORD kTlsSlack = 4;
// A block lost in every cycle is 10,000 blocks; the heaps' own bookkeeping moves by a few.
constexpr SIZE_T kHeapSlackBytes = 4096;

// A device unplugged while no other is there, then plugged in again: the library's rebuild fails
// on the fake's report thread and then succeeds, and its failure passes an exception through the
// library on that thread, which lives on across the loads.
void FailAndRecoverRebuild(FakeAudio& audio) {
    audio.Enumerator().SetDefault(nullptr, false);
    audio.Enumerator().ChangeState(audio.First(), DEVICE_STATE_NOTPRESENT);
    audio.WaitForReports();
    audio.Enumerator().SetDefault(&audio.First(), false);
    audio.Enumerator().ChangeState(audio.First(), DEVICE_STATE_ACTIVE);
    audio.WaitForReports();
}

// One load and unload of the DLL, with an initialisation, a failed and a good rebuild and a
// teardown in between when asked; false once a cycle failed, which stops the loop.
bool LoadAndUnload(FakeAudio* audio, int cycle) {
    ArduneLibrary library;
    if (!library.Loaded()) {
        return Check(false, "LoadLibrary in cycle " + std::to_string(cycle));
    }
    if (audio != nullptr) {
        if (!CheckEqual(library.Init(), 1, "Init in cycle " + std::to_string(cycle))) {
            return false;
        }
        FailAndRecoverRebuild(*audio);
        library.DeInit();
    }
    library.Unload();
    return Check(WaitUntilUnloaded(), "the DLL unloaded within " +
                                          std::to_string(kUnloadTimeoutMs) + " ms in cycle " +
                                          std::to_string(cycle));
}

bool RunCycles(FakeAudio* audio, int count) {
    for (int cycle = 0; cycle < count; ++cycle) {
        if (!LoadAndUnload(audio, cycle)) {
            return false;
        }
    }
    return true;
}

void LoadLoop(bool initialise) {
    FakeSetUp fake;  // its library stays unloaded: each cycle loads its own
    fake.library.Unload();
    FakeAudio* audio = initialise ? &fake.audio : nullptr;
    if (!RunCycles(audio, kWarmUpCycles)) {
        return;
    }
    const ProcessUse before = MeasureProcessUse();
    if (!RunCycles(audio, kCycles)) {
        return;
    }
    const ProcessUse after = MeasureProcessUse();
    Note("after " + std::to_string(kCycles) + " cycles: next TLS index " +
         std::to_string(before.nextTlsIndex) + " -> " + std::to_string(after.nextTlsIndex) +
         ", next handle " + std::to_string(before.nextHandle) + " -> " +
         std::to_string(after.nextHandle) + ", committed " + std::to_string(before.committedKb) +
         " -> " + std::to_string(after.committedKb) + " KB, heap blocks in use " +
         std::to_string(before.heapBytesInUse) + " -> " + std::to_string(after.heapBytesInUse) +
         " bytes");
    Check(after.nextTlsIndex != TLS_OUT_OF_INDEXES &&
              after.nextTlsIndex <= before.nextTlsIndex + kTlsSlack,
          "no TLS index lost in the cycles");
    Check(after.nextHandle <= before.nextHandle + kHandleSlack, "no handle lost in the cycles");
    Check(after.committedKb <= before.committedKb + kMemorySlackKb,
          "no committed memory lost in the cycles");
    Check(after.heapBytesInUse <= before.heapBytesInUse + kHeapSlackBytes,
          "no heap block lost in the cycles");
    if (initialise) {
        fake.audio.CheckEverythingGivenBack();
    }
}

void LoadUnloadLoop() {
    LoadLoop(false);
}

void LoadInitTeardownUnloadLoop() {
    LoadLoop(true);
}

const Scenario kScenarios[] = {
    {"fake-unload-without-teardown", &UnloadWithoutTeardown},
    {"fake-unload-after-refused-unregister", &UnloadAfterRefusedUnregister},
    {"fake-unload-at-once-after-teardown", &UnloadAtOnceAfterTeardown},
    {"fake-teardown-inside-plug-in-unload", &TeardownInsidePlugInUnload},
    {"fake-late-release-after-unload", &LateReleaseAfterUnload},
    {"fake-teardown-inside-plug-in-unload-during-report", &TeardownInsidePlugInUnloadDuringReport,
     kPlugInUnloadWatchdogMs},
    {"load-unload-loop", &LoadUnloadLoop, kLoopWatchdogMs},
    {"fake-load-init-teardown-unload-loop", &LoadInitTeardownUnloadLoop, kLoopWatchdogMs},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* UnloadScenarios() {
    return kScenarios;
}

}  // namespace e2e
