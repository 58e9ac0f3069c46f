// Everything at once: host threads calling every export with good and bad arguments, platform
// threads changing volumes, defaults and device states, and the library torn down and initialised
// again in the middle of it. Meant for the sanitizer builds, which see what the assertions cannot.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

// Runs random traffic against the library from six threads and checks only what must hold however
// the threads interleave. Four threads loop over CallSomeExport and two over
// RaiseSomePlatformEvent, while the main thread repeatedly tears the library down and initialises
// it again. They share the simulation and the window list, but each has its own generator with a
// fixed seed, so its choices repeat from run to run although the timing does not. Posted messages
// and resources are checked only after all threads have joined and the last teardown is done.
constexpr UINT kDefaultMessage = 0x8001;
const UINT kVolumeMessages[] = {0, 0x8101, 0x8102, 0xFFFFFFFF};
// SetUp adds the first three; "unknown" stays unregistered, so that events also name a device the
// platform does not have.
const wchar_t* const kDevices[] = {L"render-1", L"render-2", L"capture-1", L"unknown"};
constexpr auto kTrafficTime = std::chrono::milliseconds(1500);

class Stress : public SimulatedPlatformTest, public ::testing::WithParamInterface<sim::Delivery> {
  protected:
    std::vector<HWND> windows;
    HWND host = nullptr;

    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        sim.SetDelivery(GetParam());
        sim.AddDevice(L"render-1", eRender);
        sim.AddDevice(L"render-2", eRender);
        sim.AddDevice(L"capture-1", eCapture);
        sim.SetDefaultForAllRoles(eRender, L"render-1");
        host = sim.CreateWindow();
        // The null entry gives Register and Unregister a bad window, and the host entry lets
        // volume messages go to the window that also receives the default-device message.
        windows = {nullptr, sim.CreateWindow(), sim.CreateWindow(), host};
    }

    // Results are ignored because the library may be torn down at any moment. Register has two of
    // the eleven cases and Unregister one, so registrations tend to build up.
    void CallSomeExport(std::mt19937& random) {
        int mute = 0;
        unsigned int level = 0;
        // Returns 0 to count - 1, so the count must be at least 1: with 0 the upper bound would
        // wrap around.
        const auto pick = [&random](std::size_t count) {
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        switch (pick(11)) {
            case 0:
                Ardune_GetMute(pick(4) == 0 ? nullptr : &mute);
                break;
            case 1:
                Ardune_SetMute(static_cast<int>(pick(3)));
                break;
            case 2:
                Ardune_GetVolumeLevel(pick(4) == 0 ? nullptr : &level);
                break;
            case 3:
                // One call in five passes the largest unsigned value; the rest pass 0 to 101,
                // which includes one step above 100.
                Ardune_SetVolumeLevel(pick(5) == 0 ? 0xFFFFFFFF : static_cast<UINT>(pick(102)));
                break;
            case 4:
                Ardune_VolumeLevelStepUp();
                break;
            case 5:
                Ardune_VolumeLevelStepDown();
                break;
            case 6:
            case 7:
                Ardune_Register(windows[pick(4)], kVolumeMessages[pick(4)]);
                break;
            case 8:
                Ardune_Unregister(windows[pick(4)], kVolumeMessages[pick(4)]);
                break;
            case 9:
                Ardune_OnDeviceRemoved();
                break;
            default:
                // Reached for one pick in eleven and then true for one in twenty, so
                // Ardune_OnDefaultDeviceChanged is about one call in 220.
                if (pick(20) == 0) {
                    Ardune_OnDefaultDeviceChanged();
                } else {
                    Ardune_DeviceChanged();
                }
        }
    }

    void RaiseSomePlatformEvent(std::mt19937& random) {
        const auto pick = [&random](std::size_t count) {
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        const wchar_t* device = kDevices[pick(4)];
        switch (pick(6)) {
            case 0:
            case 1:
            case 2:
                // Half of the events are volume changes, with levels from 0.00 to 1.00 in steps of
                // a hundredth.
                sim.ChangeVolume(pick(2) == 0 ? L"render-1" : L"render-2",
                                 static_cast<float>(pick(101)) / 100.0f,
                                 static_cast<BOOL>(pick(2)));
                break;
            case 3:
                sim.SwitchDefault(eRender, static_cast<ERole>(pick(3)),
                                  pick(2) == 0 ? L"render-1" : L"render-2");
                break;
            case 4:
                sim.ReportDefaultChanged(eRender, eMultimedia, pick(4) == 0 ? nullptr : device);
                break;
            default: {
                const DWORD states[] = {DEVICE_STATE_ACTIVE, DEVICE_STATE_NOTPRESENT,
                                        DEVICE_STATE_UNPLUGGED, DEVICE_STATE_DISABLED};
                sim.ReportDeviceState(device, states[pick(4)]);
            }
        }
    }

    void ExpectEveryMessageWellFormed() {
        const std::set<UINT> volumeMessages(std::begin(kVolumeMessages), std::end(kVolumeMessages));
        for (const sim::PostedMessage& m : sim.AllMessages()) {
            EXPECT_EQ(m.lParam, 0);
            // The host may also be registered for volume messages, but the default message is not
            // among the volume messages, so the two kinds cannot be confused.
            if (m.window == host && m.message == kDefaultMessage) {
                EXPECT_EQ(m.wParam, 0u);
                continue;
            }
            EXPECT_NE(m.window, nullptr);
            // 0 is in the set because it is passed to Register, yet no message may ever be posted
            // with it.
            EXPECT_TRUE(volumeMessages.count(m.message) == 1 && m.message != 0) << m.message;
            // The largest value these checks let through is 0x00020064: 2 in the high word and 100
            // in the low word.
            EXPECT_LE(LOWORD(m.wParam), 100);
            EXPECT_LE(HIWORD(m.wParam), 2) << "SetMute(2) is passed on as given";
            // Widened first, because shifting a 32-bit value by 32 would be undefined.
            EXPECT_EQ(static_cast<std::uint64_t>(m.wParam) >> 32, 0u)
                << "no bit above the two words";
        }
    }
};

TEST_P(Stress, EveryExportBesideEveryPlatformEventWithATeardownMidTraffic) {
    ASSERT_EQ(Ardune_InitEx(host, kDefaultMessage, 0), 1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (unsigned int seed = 1; seed <= 4; ++seed) {
        threads.emplace_back([this, seed, &stop] {
            std::mt19937 random(seed);
            while (!stop.load()) {
                CallSomeExport(random);
            }
        });
    }
    for (unsigned int seed = 100; seed <= 101; ++seed) {
        threads.emplace_back([this, seed, &stop] {
            std::mt19937 random(seed);
            while (!stop.load()) {
                RaiseSomePlatformEvent(random);
                // The pause keeps the two event threads from flooding the simulation with
                // notifications.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + kTrafficTime;
    int lifecycles = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // A quarter of the traffic time is 375 ms, so at most four teardowns fit before the
        // deadline check ends the loop.
        std::this_thread::sleep_for(kTrafficTime / 4);
        Ardune_DeInit();
        ASSERT_EQ(Ardune_InitEx(host, kDefaultMessage, 0), 1);
        ++lifecycles;
    }
    stop.store(true);
    for (std::thread& t : threads) {
        t.join();
    }
    Ardune_DeInit();
    // Notifications still under way must finish before the messages and resources are examined.
    sim.WaitForNotifications();
    EXPECT_GE(lifecycles, 1);
    ExpectEveryMessageWellFormed();
    ExpectEverythingGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Delivery, Stress,
                         ::testing::Values(sim::Delivery::OwnThread, sim::Delivery::Inline),
                         [](const ::testing::TestParamInfo<sim::Delivery>& delivery) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique.
                             return delivery.param == sim::Delivery::Inline ? "Inline"
                                                                            : "OwnThread";
                         });

}  // namespace
}  // namespace ardune::testing
