// The exports' module-wide behaviour: what each returns before, during and after initialisation,
// the one-time initialisation and teardown, and initialising again.
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "SimulatedPlatformTest.h"

// Calls the exports against the simulated platform and checks their return values together with
// the calls the platform saw. The single-threaded tests walk the library through its states: a
// table of export calls must fail before initialisation and after teardown, and the COM call
// counts show how often the initialisation really ran. The threaded tests then race
// initialisations against each other and teardowns against running exports. The library's state
// belongs to the whole module, so every thread in a test works on the same controller.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

namespace ardune::testing {
namespace {

// Every export but Ardune_Init, Ardune_InitEx and Ardune_DeInit, with arguments that would
// succeed on an initialised library with a device.
struct ExportCall {
    const char* name;
    std::function<int()> call;
};

// The variables are static because the lambdas capture nothing and run after this function has
// returned; ordinary locals would be gone by then. Ardune_DeviceChanged is left out because it
// answers 1 even without a controller.
std::vector<ExportCall> ControllerExports() {
    static int mute = 7;
    static unsigned int level = 7;
    return {
        {"Ardune_GetMute", [] { return Ardune_GetMute(&mute); }},
        {"Ardune_SetMute", [] { return Ardune_SetMute(1); }},
        {"Ardune_GetVolumeLevel", [] { return Ardune_GetVolumeLevel(&level); }},
        {"Ardune_SetVolumeLevel", [] { return Ardune_SetVolumeLevel(40); }},
        {"Ardune_VolumeLevelStepUp", [] { return Ardune_VolumeLevelStepUp(); }},
        {"Ardune_VolumeLevelStepDown", [] { return Ardune_VolumeLevelStepDown(); }},
        {"Ardune_Register", [] { return Ardune_Register(nullptr, 0); }},
        {"Ardune_Unregister", [] { return Ardune_Unregister(nullptr, 0); }},
        {"Ardune_OnDefaultDeviceChanged", [] { return Ardune_OnDefaultDeviceChanged(); }},
        {"Ardune_OnDeviceRemoved", [] { return Ardune_OnDeviceRemoved(); }},
    };
}

class ModuleLifecycle : public SimulatedPlatformTest {
  protected:
    // A return of 0 alone could also come from a platform call that failed, so the call counts are
    // checked too. Counts cannot be negative, so a sum of 0 means that none of the seven functions
    // was called.
    void ExpectEveryControllerExportFails() {
        for (const ExportCall& e : ControllerExports()) {
            EXPECT_EQ(e.call(), 0) << e.name;
        }
        EXPECT_EQ(sim.CallCount("GetMute") + sim.CallCount("SetMute") +
                      sim.CallCount("GetMasterVolumeLevelScalar") +
                      sim.CallCount("SetMasterVolumeLevelScalar") + sim.CallCount("VolumeStepUp") +
                      sim.CallCount("VolumeStepDown") + sim.CallCount("WaitForSingleObject"),
                  0)
            << "an export reached the platform without a controller";
    }
};

TEST_F(ModuleLifecycle, BeforeInitialisationOnlyDeviceChangedSucceeds) {
    // With a device present, a failing export can only be due to the missing initialisation.
    sim.AddDefaultRenderDevice();
    ExpectEveryControllerExportFails();
    EXPECT_EQ(Ardune_DeviceChanged(), 1);
    Ardune_DeInit();
    EXPECT_EQ(sim.CallCount("CoUninitialize"), 0);
    // The empty log also covers Ardune_DeviceChanged and the teardown: neither may touch the
    // platform when nothing was initialised.
    EXPECT_THAT(sim.CallLog(), ::testing::IsEmpty());
}

TEST_F(ModuleLifecycle, AfterTeardownEveryControllerExportFailsAgain) {
    InitialiseWithDevice();
    Ardune_DeInit();
    // The helper expects zero platform calls, so whatever the initialisation and teardown logged
    // has to go first.
    sim.ClearCallLog();
    ExpectEveryControllerExportFails();
    EXPECT_EQ(Ardune_DeviceChanged(), 1);
}

TEST_F(ModuleLifecycle, InitialisedExportsReachTheController) {
    InitialiseWithDevice();
    int mute = 7;
    unsigned int level = 7;
    EXPECT_EQ(Ardune_GetMute(&mute), 1);
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1);
    EXPECT_EQ(Ardune_OnDeviceRemoved(), 1);
    EXPECT_EQ(Ardune_DeviceChanged(), 1);
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 0) << "initialised without a target";
}

TEST_F(ModuleLifecycle, InitialisingTwiceRunsTheInitialisationOnce) {
    sim.AddDefaultRenderDevice();
    EXPECT_EQ(Ardune_Init(), 1);
    EXPECT_EQ(Ardune_Init(), 1);
    EXPECT_EQ(Ardune_InitEx(sim.CreateWindow(), 0x8001, 0), 1);
    // Three calls returned 1, but only the first did any work; the other two found the library
    // initialised.
    EXPECT_EQ(sim.CallCount("CoInitialize"), 1);
    EXPECT_EQ(sim.CallCount("CoCreateInstance"), 1);
    EXPECT_EQ(sim.CallCount("CreateEventW"), 0) << "InitEx after Init must ignore its target";
}

TEST_F(ModuleLifecycle, AFailedInitialisationRunsAgainWithTheNextCall) {
    sim.AddDefaultRenderDevice();
    // The last argument limits the fault to one call, so the second initialisation below gets
    // through.
    sim.Fail("CoCreateInstance", REGDB_E_CLASSNOTREG, 0, 1);
    EXPECT_EQ(Ardune_Init(), 0);
    // A failed run must leave no reference, COM initialisation or allocation behind, or each retry
    // would add to the pile.
    EXPECT_EQ(sim.OutstandingReferences(), 0);
    EXPECT_TRUE(sim.ComBalanced());
    EXPECT_EQ(sim.LiveAllocations(), 0);

    // Unlike InitEx after a successful Init, this call finds nothing initialised, so it runs in
    // full and its target counts.
    EXPECT_EQ(Ardune_InitEx(sim.CreateWindow(), 0x8001, 0), 1);
    EXPECT_EQ(sim.CallCount("CoCreateInstance"), 2);
    EXPECT_EQ(sim.OpenEvents(), 1) << "the second run must use InitEx's target";
    int mute = 0;
    EXPECT_EQ(Ardune_GetMute(&mute), 1);
}

TEST_F(ModuleLifecycle, NoMemoryForTheControllerFailsTheInitialisation) {
    sim.AddDefaultRenderDevice();
    sim.FailAllocations(0, 1);
    EXPECT_EQ(Ardune_Init(), 0);
    // The counts fix the order of steps: COM is taken first, then the controller is allocated,
    // then the platform object is created. A failure at the second step therefore shows no
    // CoCreateInstance but one CoUninitialize.
    EXPECT_EQ(sim.CallCount("CoCreateInstance"), 0);
    EXPECT_EQ(sim.CallCount("CoUninitialize"), 1);
    EXPECT_TRUE(sim.ComBalanced());
    EXPECT_EQ(Ardune_Init(), 1);
}

TEST_F(ModuleLifecycle, ComIsBalancedWhetherCoInitializeAnsweredOkOrFalse) {
    // S_FALSE means COM was already initialised on this thread. It is still a success and needs
    // its own CoUninitialize, just as S_OK does.
    for (const HRESULT answer : {S_OK, S_FALSE}) {
        // Starts the counts afresh; otherwise the second round would see two CoUninitialize calls
        // instead of one.
        sim.Reset();
        sim.AddDefaultRenderDevice();
        sim.Fail("CoInitialize", answer);
        ASSERT_EQ(Ardune_Init(), 1);
        Ardune_DeInit();
        EXPECT_EQ(sim.CallCount("CoUninitialize"), 1) << answer;
        EXPECT_TRUE(sim.ComBalanced()) << answer;
    }
}

TEST_F(ModuleLifecycle, AFailedCoInitializeIsNeitherFatalNorUndone) {
    sim.AddDefaultRenderDevice();
    // This result means the thread already has COM in another concurrency model. COM is usable,
    // but the failed call took nothing, so a CoUninitialize would undo somebody else's
    // initialisation.
    sim.Fail("CoInitialize", RPC_E_CHANGED_MODE);
    EXPECT_EQ(Ardune_Init(), 1);
    Ardune_DeInit();
    EXPECT_EQ(sim.CallCount("CoUninitialize"), 0);

    // The same rule on the failure path: cleaning up here must skip the CoUninitialize that the
    // no-memory test expects.
    sim.Fail("CoCreateInstance", E_FAIL, 0, 1);
    EXPECT_EQ(Ardune_Init(), 0);
    EXPECT_EQ(sim.CallCount("CoUninitialize"), 0);
}

// Thread identifiers are handed to new threads once old ones end: only the thread that took COM
// may give it back, whatever identifier the tearing-down thread has.
TEST_F(ModuleLifecycle, ComIsGivenBackOnlyByTheThreadThatTookIt) {
    sim.AddDefaultRenderDevice();
    sim.ReuseThreadIdentifiers(true);
    // Goes from 0 to 1 once the library is initialised and to 2 once it is torn down. The
    // initialising thread waits for 2, so it is still alive, with its COM initialisation, while
    // another thread runs the teardown.
    std::atomic<int> step{0};
    std::thread initialiser([&] {
        EXPECT_EQ(Ardune_Init(), 1);
        step.store(1);
        while (step.load() != 2) {
            std::this_thread::yield();
        }
        CoUninitialize();  // as the thread's end would
    });
    while (step.load() != 1) {
        std::this_thread::yield();
    }
    Ardune_DeInit();
    step.store(2);
    initialiser.join();
    // Had Ardune_DeInit also called CoUninitialize on the main thread, the count would be 2.
    EXPECT_EQ(sim.CallCount("CoUninitialize"), 1) << "only the initialising thread's own";
    EXPECT_TRUE(sim.ComBalanced());
}

TEST_F(ModuleLifecycle, TearingDownTwiceDoesNothingTheSecondTime) {
    InitialiseWithDevice();
    Ardune_DeInit();
    // Comparing the log's whole length catches any platform call in the second teardown, not just
    // the expected ones.
    const auto callsAfterFirst = sim.CallLog().size();
    Ardune_DeInit();
    EXPECT_EQ(sim.CallLog().size(), callsAfterFirst);
}

TEST_F(ModuleLifecycle, TheWholeLifecycleCanRepeat) {
    sim.AddDefaultRenderDevice();
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(Ardune_InitEx(sim.CreateWindow(), 0x8001, 0), 1) << round;
        unsigned int level = 0;
        EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1) << round;
        Ardune_DeInit();
        EXPECT_EQ(Ardune_GetVolumeLevel(&level), 0) << round;
        ExpectEverythingGivenBack();
    }
    // One construction for each round. If a teardown left the library marked as initialised, a
    // later round would skip its construction and the count would stay below 3.
    EXPECT_EQ(sim.CallCount("CoCreateInstance"), 3);
}

TEST_F(ModuleLifecycle, ReservedMessageHasNoEffect) {
    sim.AddDefaultRenderDevice();
    for (const unsigned int reserved : {0u, 1u, 0x8001u, 0xFFFFFFFFu}) {
        sim.ClearCallLog();
        ASSERT_EQ(Ardune_InitEx(sim.CreateWindow(), 0x8001, reserved), 1);
        EXPECT_EQ(sim.OpenEvents(), 1) << reserved;
        Ardune_DeInit();
        // Comparing the filtered log as a sequence checks the order as well as the number: one
        // creation, one event opened, and that event closed, whatever the reserved value.
        EXPECT_EQ(CallsAmong({"CoCreateInstance", "CreateEventW", "CloseHandle"}),
                  (std::vector<std::string>{"CoCreateInstance", "CreateEventW", "CloseHandle"}))
            << reserved;
    }
}

// Starts `count` threads that call Ardune_Init at the same moment, and returns how many got 1.
// The thread that ran the initialisation holds its COM initialisation and only it can give it
// back, so it tears the library down once every thread has its answer.
int InitialiseFromThreads(sim::Simulation& sim, int count) {
    std::atomic<int> arrived{0};
    std::atomic<int> answered{0};
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            arrived.fetch_add(1);
            // Holds every thread until the last has arrived, so that the calls to Ardune_Init
            // overlap as much as possible.
            while (arrived.load() < count) {
                std::this_thread::yield();
            }
            succeeded.fetch_add(Ardune_Init());
            // Counted before the wait below, because the waiting thread is itself one of the
            // `count` answers; otherwise the wait would never end.
            answered.fetch_add(1);
            // A failed attempt has already given its COM initialisation back, so only the thread
            // whose attempt succeeded finds 1 here.
            if (sim.ComInitialisationsOn(std::this_thread::get_id()) == 1) {
                // A teardown before the slowest thread had called Ardune_Init would make that
                // thread initialise the library a second time and spoil the counts.
                while (answered.load() < count) {
                    std::this_thread::yield();
                }
                Ardune_DeInit();
            }
        });
    }
    // The threads use this function's locals by reference, so they must all end before it returns.
    for (std::thread& t : threads) {
        t.join();
    }
    return succeeded.load();
}

TEST_F(ModuleLifecycle, ConcurrentInitialisationsRunOneConstruction) {
    sim.AddDefaultRenderDevice();
    EXPECT_EQ(InitialiseFromThreads(sim, 8), 8);
    EXPECT_EQ(sim.CallCount("CoInitialize"), 1);
    EXPECT_EQ(sim.CallCount("CoCreateInstance"), 1);
    EXPECT_EQ(sim.CallCount("CoUninitialize"), 1) << "torn down on the initialising thread";
}

TEST_F(ModuleLifecycle, ConcurrentInitialisationsAfterFailuresRetryOneAtATime) {
    sim.AddDefaultRenderDevice();
    sim.Fail("CoCreateInstance", E_FAIL, 0, 3);
    // Each failed attempt answers 0 to its own caller only; the next waiting caller tries again,
    // and once one has succeeded nobody tries again.
    EXPECT_EQ(InitialiseFromThreads(sim, 8), 8 - 3);
    // Three failed attempts and the one that succeeded. The other four threads got their 1 without
    // a construction, which makes five successes out of eight.
    EXPECT_EQ(sim.CallCount("CoCreateInstance"), 4);
}

TEST_F(ModuleLifecycle, TeardownWaitsForExportsThatAreRunning) {
    sim.AddDefaultRenderDevice();
    std::atomic<bool> stop{false};
    std::vector<std::thread> hosts;
    for (int i = 0; i < 4; ++i) {
        hosts.emplace_back([&] {
            unsigned int level = 0;
            int mute = 0;
            while (!stop.load()) {
                // The results are ignored, since a call that falls between a teardown and the next
                // initialisation rightly returns 0.
                Ardune_GetVolumeLevel(&level);
                // Flips between 1 and 0, so successive calls ask for different states.
                Ardune_SetMute(mute ^= 1);
                Ardune_VolumeLevelStepUp();
                Ardune_Register(nullptr, 1);
                Ardune_Unregister(nullptr, 1);
            }
        });
    }
    // Each round puts a teardown in the path of four threads that never pause, so over 50 rounds
    // it is likely to meet exports in the middle of their work.
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(Ardune_Init(), 1);
        std::this_thread::yield();
        Ardune_DeInit();
    }
    stop.store(true);
    for (std::thread& t : hosts) {
        t.join();
    }
    // The sanitizer builds catch any use of a deleted controller; here, every reference is back.
    ExpectEverythingGivenBack();
}

TEST_F(ModuleLifecycle, EntryPointLetsEveryLoadAndUnloadGoOn) {
    const DWORD reasons[] = {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH,
                             DLL_PROCESS_DETACH};
    for (const DWORD reason : reasons) {
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE) << reason;
    }
    // Windows calls DllMain with the loader lock held, where calls into other modules can
    // deadlock, so the entry point must leave the platform alone.
    EXPECT_THAT(sim.CallLog(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace ardune::testing
