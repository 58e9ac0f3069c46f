// Bad input and load: many registrations, registration storms beside notifications, completions
// from several threads at once, and exports racing the teardown.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

constexpr UINT kDefaultMessage = 0x8001;
constexpr UINT kVolumeMessage = 0x8101;
constexpr UINT kKeptMessage = 0x8102;
constexpr UINT kEveryMessage = 0xFFFFFFFF;

// Under valgrind, which runs every thread on one core at a fraction of the speed, the loads are
// made smaller by this factor (scripts/valgrind.sh sets it).
int Scaled(int count) {
    const char* divisor = std::getenv("ARDUNE_LOAD_DIVISOR");
    const int by = divisor != nullptr ? std::atoi(divisor) : 1;
    return by > 1 ? count / by : count;
}

class Load : public SimulatedPlatformTest {};

// Whether `holds` became true within the timeout, looked at every millisecond.
bool WithinSeconds(int seconds, const std::function<bool()>& holds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(Load, AHundredThousandRegistrationsAreAllGivenBackByOneUnregister) {
    InitialiseWithDevice();
    const long before = sim.LiveAllocations();
    const HWND window = sim.CreateWindow();
    const int registrations = Scaled(100000);
    for (int i = 0; i < registrations; ++i) {
        ASSERT_EQ(Ardune_Register(window, kVolumeMessage + static_cast<UINT>(i % 7)), 1) << i;
    }
    EXPECT_EQ(sim.LiveAllocations(), before + registrations);
    EXPECT_EQ(Ardune_Unregister(nullptr, kEveryMessage), 1);
    EXPECT_EQ(sim.LiveAllocations(), before);
    sim.ChangeVolume(L"render-1", 0.5f, FALSE);
    sim.WaitForNotifications();
    EXPECT_TRUE(sim.AllMessages().empty());
}

TEST_F(Load, ARegistrationStormFromEightThreadsBesideNotifications) {
    InitialiseWithDevice();
    constexpr int kThreads = 8;
    const int rounds = Scaled(2000);
    std::vector<HWND> windows;
    for (int t = 0; t < kThreads; ++t) {
        windows.push_back(sim.CreateWindow());
    }
    std::atomic<bool> stop{false};
    std::thread platform([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Levels below 50 only: the last change, at 75, is told apart from these.
            sim.ChangeVolume(L"render-1", static_cast<float>(i % 50) / 100.0f, i % 2);
            sim.WaitForNotifications();
        }
    });
    // Each thread churns its own window, then unregisters it for good and keeps one registration
    // under another message; what it saw at that moment must not grow afterwards.
    std::vector<std::size_t> seenAtTheEnd(kThreads);
    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; ++t) {
        hosts.emplace_back([&, t] {
            const HWND window = windows[static_cast<std::size_t>(t)];
            for (int i = 0; i < rounds; ++i) {
                Ardune_Register(window, kVolumeMessage);
                Ardune_Register(window, kVolumeMessage);
                Ardune_Unregister(window, kVolumeMessage);
            }
            EXPECT_EQ(Ardune_Unregister(window, kVolumeMessage), 1);
            EXPECT_EQ(Ardune_Register(window, kKeptMessage), 1);
            std::size_t churned = 0;
            for (const sim::PostedMessage& m : sim.Messages(window)) {
                churned += m.message == kVolumeMessage ? 1 : 0;
            }
            seenAtTheEnd[static_cast<std::size_t>(t)] = churned;
        });
    }
    for (std::thread& host : hosts) {
        host.join();
    }
    stop.store(true);
    platform.join();

    sim.ChangeVolume(L"render-1", 0.75f, TRUE);
    sim.WaitForNotifications();
    for (int t = 0; t < kThreads; ++t) {
        std::size_t churned = 0;
        std::size_t kept = 0;
        for (const sim::PostedMessage& m : sim.Messages(windows[static_cast<std::size_t>(t)])) {
            churned += m.message == kVolumeMessage ? 1 : 0;
            kept += m.message == kKeptMessage && m.wParam == MAKEWPARAM(75, 1) ? 1 : 0;
        }
        EXPECT_EQ(churned, seenAtTheEnd[static_cast<std::size_t>(t)])
            << "posted to thread " << t << "'s window after it unregistered";
        EXPECT_EQ(kept, 1u) << "thread " << t << "'s one registration left";
    }
}

TEST_F(Load, CompletionsFromSeveralThreadsTakeOverOneChangeOnce) {
    sim.AddDevice(L"render-2", eRender);
    sim.SetEndpoint(L"render-2", 0.2f, FALSE);
    sim.AddDefaultRenderDevice();
    const HWND host = sim.CreateWindow();
    const HWND listener = sim.CreateWindow();
    ASSERT_EQ(Ardune_InitEx(host, kDefaultMessage, 0), 1);
    ASSERT_EQ(Ardune_Register(listener, kVolumeMessage), 1);
    constexpr int kThreads = 4;
    std::atomic<int> takenOver{0};
    std::vector<std::thread> hosts;
    // The report has started and is held inside, so every completion has one to wait for.
    sim.HoldCalls("GetDevice");
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    ASSERT_TRUE(sim.WaitUntilHeld("GetDevice"));
    for (int t = 0; t < kThreads; ++t) {
        hosts.emplace_back([&] { takenOver.fetch_add(Ardune_OnDefaultDeviceChanged()); });
    }
    while (sim.CallCount("WaitForSingleObject") < kThreads) {
        std::this_thread::yield();
    }
    sim.ReleaseHeldCalls();
    for (std::thread& t : hosts) {
        t.join();
    }
    EXPECT_EQ(takenOver.load(), 1) << "one change, taken over by one of the waiting threads";
    unsigned int level = 0;
    ASSERT_EQ(Ardune_GetVolumeLevel(&level), 1);
    EXPECT_EQ(level, 20u);
    sim.ChangeVolume(L"render-2", 0.3f, FALSE);
    sim.WaitForNotifications();
    EXPECT_EQ(sim.Messages(listener).size(), 1u);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 1);
}

// Hosts that call without a pause do not keep what switches replace: each switch leaves three
// references behind (the old device, the controller's own of the new one, the old control), and
// the release work gives them back soon after, whatever the hosts are doing, so that no more than
// one switch's are ever held at once.
TEST_F(Load, WhatSwitchesReplaceGoesBackSoonBesideEightHostsCallingWithoutAPause) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"render-2", eRender);
    ASSERT_EQ(Ardune_Init(), 1);
    const long steady = sim.OutstandingReferences();
    constexpr long kLeftPerSwitch = 3;
    std::atomic<bool> stop{false};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 8; ++t) {
        hosts.emplace_back([&] {
            unsigned int level = 0;
            int mute = 0;
            while (!stop.load()) {
                Ardune_GetVolumeLevel(&level);
                Ardune_GetMute(&mute);
            }
        });
    }
    long most = 0;
    const int switches = Scaled(200);
    for (int i = 0; i < switches; ++i) {
        sim.SwitchDefault(eRender, eMultimedia, i % 2 == 0 ? L"render-2" : L"render-1");
        sim.WaitForNotifications();
        most = std::max(most, sim.OutstandingReferences() - steady);
        if (!WithinSeconds(10, [&] { return sim.OutstandingReferences() == steady; })) {
            ADD_FAILURE() << "switch " << i << " left " << sim.OutstandingReferences() - steady
                          << " references held";
            break;
        }
    }
    stop.store(true);
    for (std::thread& host : hosts) {
        host.join();
    }
    EXPECT_LE(most, kLeftPerSwitch);
    EXPECT_THAT(sim.Violations(), ::testing::IsEmpty());
}

// Every export that reaches the controller, with arguments that succeed on a ready library.
int CallEveryControllerExport() {
    int mute = 0;
    unsigned int level = 0;
    return Ardune_GetMute(&mute) + Ardune_SetMute(0) + Ardune_GetVolumeLevel(&level) +
           Ardune_SetVolumeLevel(50) + Ardune_VolumeLevelStepUp() + Ardune_VolumeLevelStepDown() +
           Ardune_Register(nullptr, 1) + Ardune_Unregister(nullptr, 1) +
           Ardune_OnDefaultDeviceChanged() + Ardune_OnDeviceRemoved();
}

TEST_F(Load, ExportsDuringTheTeardownFinishAndAfterItAnswerZero) {
    sim.AddDefaultRenderDevice();
    ASSERT_EQ(Ardune_InitEx(sim.CreateWindow(), kDefaultMessage, 0), 1);
    std::atomic<bool> tornDown{false};
    std::atomic<int> answeredAfter{0};
    std::atomic<int> callsAfter{0};
    // A report that never signals the hand-off event, so that completions wait for it.
    sim.Fail("SetEvent", E_FAIL, 0, 1);
    sim.SwitchDefault(eRender, eMultimedia, L"render-1");
    sim.WaitForNotifications();
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&] {
            // Some of these wait for a hand-off that never comes, until the teardown wakes them.
            while (!tornDown.load()) {
                CallEveryControllerExport();
            }
            for (int i = 0; i < 20; ++i) {
                answeredAfter.fetch_add(CallEveryControllerExport());
                callsAfter.fetch_add(1);
            }
            EXPECT_EQ(Ardune_DeviceChanged(), 1);
        });
    }
    while (sim.CallCount("WaitForSingleObject") == 0) {
        std::this_thread::yield();
    }
    Ardune_DeInit();
    tornDown.store(true);
    for (std::thread& t : hosts) {
        t.join();
    }
    EXPECT_EQ(callsAfter.load(), 80);
    EXPECT_EQ(answeredAfter.load(), 0) << "an export reached the controller after the teardown";
}

}  // namespace
}  // namespace ardune::testing
