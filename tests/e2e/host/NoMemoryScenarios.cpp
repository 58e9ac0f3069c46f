// What a host sees when the heap runs out under the DLL, against the fake audio system: every
// allocation that the DLL makes refused, or the next one to five of them, around each call that
// takes memory. The process goes on, the call answers 0 with ARDUNE_E_NO_MEMORY, the library is
// as it was before the call, and once memory is back the same call works.
//
// Each case runs on a thread that has never called the library, so that whatever the C++ run
// time sets up for a thread on its first call, or on its first exception, falls in the refusal.
#include <windows.h>

#include <string>
#include <thread>

#include "Ardune.h"
#include "ArduneLibrary.h"
#include "Check.h"
#include "Expectations.h"
#include "HostWindow.h"
#include "RefusedHeap.h"
#include "Scenarios.h"
#include "fake/FakeSetUp.h"

namespace e2e {

namespace {

struct Refusal {
    const char* label;
    long count;
};

const Refusal kRefusals[] = {
    {"every allocation", RefusedHeap::kEvery},
    {"the next allocation", 1},
    {"the next 2 allocations", 2},
    {"the next 3 allocations", 3},
    {"the next 4 allocations", 4},
    {"the next 5 allocations", 5},
};

// What one case works with: its own fake audio system and its own windows.
struct Case {
    FakeSetUp fake;
    HostWindow target;
    HostWindow listener;
    int mute = static_cast<int>(kUnwritten);
};

struct RefusedCall {
    const char* name;
    // The library is initialised, with memory, before the call.
    bool initialisedFirst;
    int (*call)(Case&);
    // With memory back: what the refused call left is what was there before it, and the call
    // itself now does its work.
    void (*afterwards)(Case&, const std::string& as);
};

void CheckNotInitialised(ArduneLibrary& library, const std::string& as) {
    unsigned level = kUnwritten;
    CheckEqual(library.GetVolumeLevel(&level), 0, "GetVolumeLevel after " + as);
    CheckEqual(library.GetLastResult(), ARDUNE_E_NOT_INITIALISED,
               "the reason of GetVolumeLevel after " + as);
}

void AfterInit(Case& run, const std::string& as) {
    CheckNotInitialised(run.fake.library, as);
    CheckEqual(run.fake.library.Init(), 1, "Init with memory back after " + as);
    CheckLevel(run.fake.library, 30, "with memory back after " + as);
}

void AfterInitEx(Case& run, const std::string& as) {
    CheckNotInitialised(run.fake.library, as);
    CheckEqual(run.fake.library.InitEx(run.target.Handle(), kDefaultDeviceMessage, 0), 1,
               "InitEx with memory back after " + as);
    CheckLevel(run.fake.library, 30, "with memory back after " + as);
}

// One change of `volume` reaches the listener exactly once: the refused registration left no
// entry behind, and the one made with memory back is there.
void CheckOneMessageFor(Case& run, FakeEndpointVolume& volume, const std::string& as) {
    volume.ChangeFromOutside(0.6f, true);
    run.fake.audio.WaitForReports();
    run.listener.WaitFor(kVolumeMessage, 1, kArrivalTimeoutMs);
    Sleep(kQuietPeriodMs);
    CheckVolumeMessages(run.listener, kVolumeMessage, {VolumeWord(60, true)},
                        "the listener registered with memory back after " + as);
}

void AfterRegister(Case& run, const std::string& as) {
    CheckEqual(run.fake.library.Register(run.listener.Handle(), kVolumeMessage), 1,
               "Register with memory back after " + as);
    CheckOneMessageFor(run, run.fake.audio.First().Volume(), as);
}

void AfterRegisterMicrophone(Case& run, const std::string& as) {
    CheckEqual(run.fake.library.RegisterMicrophone(run.listener.Handle(), kVolumeMessage), 1,
               "RegisterMicrophone with memory back after " + as);
    CheckOneMessageFor(run, run.fake.audio.FirstMicrophone().Volume(), as);
}

void AfterGetMicrophoneMute(Case& run, const std::string& as) {
    CheckEqual(run.mute, static_cast<int>(kUnwritten), "the place unwritten by " + as);
    CheckMicrophoneMute(run.fake.library, 0, "with memory back after " + as);
}

// The calls that take memory: the two initialisations make the controller, a registration its
// entry, and the microphone's first call its controller.
const RefusedCall kCalls[] = {
    {"Init", false, [](Case& run) { return run.fake.library.Init(); }, AfterInit},
    {"InitEx", false,
     [](Case& run) {
         return run.fake.library.InitEx(run.target.Handle(), kDefaultDeviceMessage, 0);
     },
     AfterInitEx},
    {"Register", true,
     [](Case& run) { return run.fake.library.Register(run.listener.Handle(), kVolumeMessage); },
     AfterRegister},
    {"RegisterMicrophone", true,
     [](Case& run) {
         return run.fake.library.RegisterMicrophone(run.listener.Handle(), kVolumeMessage);
     },
     AfterRegisterMicrophone},
    {"GetMicrophoneMute", true,
     [](Case& run) { return run.fake.library.GetMicrophoneMute(&run.mute); },
     AfterGetMicrophoneMute},
};

void RunCase(RefusedHeap& heap, const RefusedCall& call, const Refusal& refusal) {
    const std::string as = std::string(call.name) + " with " + refusal.label + " refused";
    Note(as);
    Case run;
    run.fake.audio.First().Volume().ChangeFromOutside(0.3f, false);
    run.fake.audio.WaitForReports();
    if (call.initialisedFirst) {
        CheckEqual(run.fake.library.Init(), 1, "Init before " + as);
    }
    heap.Refuse(refusal.count);
    const int result = call.call(run);
    heap.Stop();
    const long refused = heap.Refused();
    const int reason = run.fake.library.GetLastResult();
    Check(refused > 0, "the DLL asked for memory in " + as);
    CheckEqual(result, 0, as);
    CheckEqual(reason, ARDUNE_E_NO_MEMORY, "the reason of " + as);
    call.afterwards(run, as);
    run.fake.library.DeInit();
    run.fake.audio.CheckEverythingGivenBack();
}

void NoMemory() {
    // Holds the DLL loaded for the whole scenario, so that its imports stay redirected; each
    // case loads it again, as another part of a host would.
    ArduneLibrary library;
    RefusedHeap heap(library.Module());
    if (!Check(heap.Installed(), "the DLL's malloc and HeapAlloc imports redirected")) {
        return;
    }
    for (const RefusedCall& call : kCalls) {
        for (const Refusal& refusal : kRefusals) {
            std::thread(RunCase, std::ref(heap), std::cref(call), std::cref(refusal)).join();
        }
    }
}

const Scenario kScenarios[] = {
    {"fake-no-memory", NoMemory, 120000},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* NoMemoryScenarios() {
    return kScenarios;
}

}  // namespace e2e
