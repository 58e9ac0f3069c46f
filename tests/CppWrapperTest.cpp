// The C++ wrapper (include/Ardune.hpp) against the simulated platform: that its objects start
// and tear down the library, the last of several owners alone tearing it down, register and
// unregister, and read what the device holds, on the output or on the microphone as asked.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Ardune.hpp"
#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

constexpr unsigned int kVolumeMessage = 0x8101;

using CppWrapper = SimulatedPlatformTest;

TEST_F(CppWrapper, TheLibraryLivesAsLongAsTheObject) {
    sim.AddDefaultRenderDevice();
    sim.SetEndpoint(L"render-1", 0.35f, TRUE);
    {
        const Library library;
        ASSERT_TRUE(library);
        const std::optional<VolumeState> state = library.state();
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->level, 35u);
        EXPECT_TRUE(state->muted);
    }
    unsigned int level = 0;
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 0) << "the destructor did not tear the library down";
}

// Whether the library is still started, told by a read that only a torn-down library refuses.
bool LibraryIsStarted() {
    unsigned int level = 0;
    return Ardune_GetVolumeLevel(&level) == 1 || LastResult() != ARDUNE_E_NOT_INITIALISED;
}

// Two owners, made in turn and let go in either order: the first to go leaves the other working,
// whichever kind of start each made; the last to go tears the library down.
TEST_F(CppWrapper, OnlyTheLastOwnerTearsTheLibraryDown) {
    struct OrderCase {
        const char* name;
        bool firstWithWindow;
        bool secondWithWindow;
        bool firstGoesFirst;
    };
    const OrderCase cases[] = {
        {"a helper's Library goes while the host's lives", false, false, false},
        {"the host's Library goes while a helper's lives", false, false, true},
        {"a helper's goes while the host's, with a window, lives", true, false, false},
        {"a second with a window goes while the first lives", false, true, false},
    };
    sim.AddDefaultRenderDevice();
    sim.SetEndpoint(L"render-1", 0.35f, FALSE);
    HWND window = sim.CreateWindow();
    const auto make = [window](bool withWindow) {
        return withWindow ? std::optional<Library>(std::in_place, window, 0x8001u)
                          : std::optional<Library>(std::in_place);
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Library> first = make(c.firstWithWindow);
        std::optional<Library> second = make(c.secondWithWindow);
        ASSERT_TRUE(*first && *second);
        std::optional<Library>& goesFirst = c.firstGoesFirst ? first : second;
        std::optional<Library>& staying = c.firstGoesFirst ? second : first;
        goesFirst.reset();
        EXPECT_TRUE(*staying) << "the object that stays still tests true";
        EXPECT_EQ(staying->level(), std::optional<unsigned int>(35u))
            << "the first owner to go tore the library down under the other";
        staying.reset();
        EXPECT_FALSE(LibraryIsStarted()) << "the last owner did not tear the library down";
    }
}

// A Library that could not start owns nothing: the one that starts next is the only owner, and
// its going tears the library down.
TEST_F(CppWrapper, AFailedStartIsNoOwner) {
    sim.AddDefaultRenderDevice();
    sim.Fail("CoCreateInstance", REGDB_E_CLASSNOTREG, 0, 1);
    std::optional<Library> failed(std::in_place);
    ASSERT_FALSE(*failed);
    EXPECT_EQ(LastResult(), static_cast<int>(REGDB_E_CLASSNOTREG)) << "the reason was lost";
    {
        const Library library;
        ASSERT_TRUE(library);
        failed.reset();
        EXPECT_TRUE(library.level().has_value()) << "the failed one's going tore the library down";
    }
    EXPECT_FALSE(LibraryIsStarted()) << "the failed one was counted as an owner";
}

// A move hands the ownership over: the object moved from owns nothing and its going changes
// nothing; an assignment lets go of what the target owned, tearing down only for the last owner.
TEST_F(CppWrapper, AMoveHandsTheOwnershipOver) {
    sim.AddDefaultRenderDevice();
    std::optional<Library> source(std::in_place);
    std::optional<Library> target(std::move(*source));
    EXPECT_FALSE(*source);
    ASSERT_TRUE(*target);
    source.reset();
    EXPECT_TRUE(target->level().has_value()) << "the moved-from object tore the library down";

    Library other;
    ASSERT_TRUE(other);
    other = std::move(*target);  // two owners become one
    EXPECT_FALSE(*target);
    EXPECT_TRUE(other);
    target.reset();
    EXPECT_TRUE(other.level().has_value());
    Library& same = other;
    other = std::move(same);  // a move onto itself keeps the ownership
    EXPECT_TRUE(other);
    EXPECT_TRUE(LibraryIsStarted());

    Library last(std::move(other));
    last = std::move(other);  // the last owner lets go, for an object that owns nothing
    EXPECT_FALSE(last);
    EXPECT_FALSE(LibraryIsStarted()) << "the assignment kept the ownership it replaced";
}

// Helpers on other threads start and let go of Libraries of their own, all at once, while the
// host's lives: every helper's read works, and so does the host's afterwards.
TEST_F(CppWrapper, OwnersOnManyThreadsCount) {
    sim.AddDefaultRenderDevice();
    sim.SetEndpoint(L"render-1", 0.35f, FALSE);
    const Library host;
    ASSERT_TRUE(host);
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    std::atomic<int> failedReads{0};
    std::vector<std::thread> helpers;
    for (int t = 0; t < kThreads; ++t) {
        helpers.emplace_back([&failedReads] {
            for (int round = 0; round < kRounds; ++round) {
                const Library helper;
                if (!helper || helper.level() != std::optional<unsigned int>(35u)) {
                    failedReads.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
    EXPECT_EQ(failedReads.load(), 0) << "a helper's Library was torn down under it";
    EXPECT_EQ(host.level(), std::optional<unsigned int>(35u)) << "a helper tore the host's down";
}

TEST_F(CppWrapper, ReadsAreEmptyWithoutADevice) {
    const Library library;
    ASSERT_TRUE(library);  // a machine without an output device still initialises
    EXPECT_FALSE(library.level().has_value());
    EXPECT_FALSE(library.muted().has_value());
    EXPECT_FALSE(library.state().has_value());
    EXPECT_FALSE(library.setMuted(true));
}

TEST_F(CppWrapper, ChangesReachTheDevice) {
    sim.AddDefaultRenderDevice();
    const Library library;
    EXPECT_TRUE(library.setLevel(40));
    EXPECT_FALSE(library.setLevel(101));
    EXPECT_EQ(library.level(), std::optional<unsigned int>(40u));
    EXPECT_TRUE(library.setMuted(true));
    EXPECT_EQ(sim.Endpoint(L"render-1").mute, TRUE);
    EXPECT_TRUE(library.setMuted(false));
    EXPECT_EQ(sim.Endpoint(L"render-1").mute, FALSE);
}

TEST_F(CppWrapper, TheRegistrationLivesAsLongAsTheObject) {
    sim.AddDefaultRenderDevice();
    HWND window = sim.CreateWindow();
    const Library library;
    {
        const Registration registration(library, window, kVolumeMessage);
        ASSERT_TRUE(registration);
        sim.ChangeVolume(L"render-1", 0.5f, TRUE);
        sim.WaitForNotifications();
        const auto messages = sim.TakeMessages(window);
        ASSERT_EQ(messages.size(), 1u);
        const VolumeState decoded = DecodeVolumeMessage(messages[0].wParam);
        EXPECT_EQ(decoded.level, 50u);
        EXPECT_TRUE(decoded.muted);
    }
    sim.ChangeVolume(L"render-1", 0.6f, FALSE);
    sim.WaitForNotifications();
    EXPECT_TRUE(sim.TakeMessages(window).empty()) << "the destructor did not unregister";
}

// Each member reaches the side it is asked for, and that side alone.
TEST_F(CppWrapper, TheDeviceChoosesTheSide) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"capture-1", eCapture);
    sim.SetDefaultForAllRoles(eCapture, L"capture-1");
    sim.SetEndpoint(L"render-1", 0.35f, TRUE);
    sim.SetEndpoint(L"capture-1", 0.60f, FALSE);
    sim.SetFriendlyName(L"render-1", L"Speakers (Sim)");
    sim.SetFriendlyName(L"capture-1", L"Microphone (Sim)");
    const Library library;
    ASSERT_TRUE(library);
    const std::optional<VolumeState> output = library.state();
    const std::optional<VolumeState> microphone = library.state(Device::microphone);
    ASSERT_TRUE(output.has_value() && microphone.has_value());
    EXPECT_EQ(output->level, 35u);
    EXPECT_TRUE(output->muted);
    EXPECT_EQ(microphone->level, 60u);
    EXPECT_FALSE(microphone->muted);
    EXPECT_EQ(library.deviceName(), std::optional<std::wstring>(L"Speakers (Sim)"));
    EXPECT_EQ(library.deviceName(Device::microphone),
              std::optional<std::wstring>(L"Microphone (Sim)"));

    EXPECT_TRUE(library.setLevel(20, Device::microphone));
    EXPECT_TRUE(library.setMuted(true, Device::microphone));
    EXPECT_FALSE(library.setLevel(101, Device::microphone));
    EXPECT_EQ(LastResult(), ARDUNE_E_LEVEL_TOO_HIGH);
    EXPECT_EQ(library.level(Device::microphone), std::optional<unsigned int>(20u));
    EXPECT_EQ(sim.Endpoint(L"capture-1").mute, TRUE);
    EXPECT_EQ(library.level(), std::optional<unsigned int>(35u)) << "the output was changed";
    EXPECT_TRUE(library.setMuted(false));
    EXPECT_EQ(sim.Endpoint(L"capture-1").mute, TRUE) << "the microphone was unmuted";
}

// Without a microphone the reads are empty and the reason is the platform's; the output works.
TEST_F(CppWrapper, WithoutAMicrophoneTheReadsAreEmptyAndSayWhy) {
    sim.AddDefaultRenderDevice();
    const Library library;
    ASSERT_TRUE(library);
    EXPECT_FALSE(library.state(Device::microphone).has_value());
    EXPECT_EQ(LastResult(), static_cast<int>(0x80070490u));
    EXPECT_FALSE(library.deviceName(Device::microphone).has_value());
    EXPECT_EQ(LastResult(), static_cast<int>(0x80070490u));
    EXPECT_TRUE(library.state().has_value());
    EXPECT_EQ(LastResult(), 0);
    EXPECT_EQ(LibraryVersion(), 0x000200);
}

TEST_F(CppWrapper, AMicrophoneRegistrationLivesAsLongAsTheObject) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"capture-1", eCapture);
    sim.SetDefaultForAllRoles(eCapture, L"capture-1");
    HWND window = sim.CreateWindow();
    const Library library;
    {
        const Registration registration(library, window, kVolumeMessage, Device::microphone);
        ASSERT_TRUE(registration);
        sim.ChangeVolume(L"render-1", 0.7f, FALSE);
        sim.ChangeVolume(L"capture-1", 0.25f, TRUE);
        sim.WaitForNotifications();
        const auto messages = sim.TakeMessages(window);
        ASSERT_EQ(messages.size(), 1u) << "the output's change reached the microphone's window";
        const VolumeState decoded = DecodeVolumeMessage(messages[0].wParam);
        EXPECT_EQ(decoded.level, 25u);
        EXPECT_TRUE(decoded.muted);
    }
    sim.ChangeVolume(L"capture-1", 0.5f, FALSE);
    sim.WaitForNotifications();
    EXPECT_TRUE(sim.TakeMessages(window).empty()) << "the destructor did not unregister";
}

// The wrapper decodes on its own; it must agree with the header's macros, also when the upper
// half of a 64-bit WPARAM is not zero.
TEST(CppWrapperDecoding, AgreesWithTheHeaderMacros) {
    const std::uintptr_t cases[] = {
        0u, 100u, 0x10000u, 0x10032u, 0xFFFF0000u, 0x12345678u, static_cast<std::uintptr_t>(-1)};
    for (const std::uintptr_t wParam : cases) {
        const unsigned int level = ARDUNE_LEVEL(wParam);
        const bool muted = ARDUNE_MUTED(wParam) != 0;
        const VolumeState decoded = DecodeVolumeMessage(wParam);
        EXPECT_EQ(decoded.level, level) << wParam;
        EXPECT_EQ(decoded.muted, muted) << wParam;
    }
    EXPECT_EQ(DecodeVolumeMessage(0x10032u).level, 50u);
    EXPECT_TRUE(DecodeVolumeMessage(0x10032u).muted);
}

}  // namespace
}  // namespace ardune::testing
