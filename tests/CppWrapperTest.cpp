// The C++ example's wrapper (examples/cpp) against the simulated platform: that its objects start
// and tear down the library, register and unregister, and read what the device holds.
#include <cstdint>
#include <optional>
#include <string>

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

constexpr unsigned int kMicrophoneMessage = 0x8102;

// The output's device and a microphone beside it, each with a name and a state of its own.
void AddOutputAndMicrophone(sim::Simulation& sim) {
    sim.AddDefaultRenderDevice();
    sim.SetEndpoint(L"render-1", 0.35f, FALSE);
    sim.SetFriendlyName(L"render-1", L"Speakers (Simulated)");
    sim.AddDevice(L"capture-1", eCapture);
    sim.SetDefaultForAllRoles(eCapture, L"capture-1");
    sim.SetEndpoint(L"capture-1", 0.25f, TRUE);
    sim.SetFriendlyName(L"capture-1", L"Microphone (Simulated)");
}

TEST_F(CppWrapper, TheMicrophoneReadsAndChangesItsOwnDevice) {
    AddOutputAndMicrophone(sim);
    const Library library;
    const Microphone microphone = library.microphone();
    ASSERT_TRUE(microphone);
    const std::optional<VolumeState> state = microphone.state();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->level, 25u);
    EXPECT_TRUE(state->muted);
    EXPECT_TRUE(microphone.setLevel(60));
    EXPECT_EQ(microphone.level(), std::optional<unsigned int>(60u));
    EXPECT_FALSE(microphone.setLevel(101));
    EXPECT_EQ(LastResult(), ARDUNE_E_LEVEL_ABOVE_100);
    EXPECT_TRUE(microphone.setMuted(false));
    EXPECT_EQ(sim.Endpoint(L"capture-1").mute, FALSE);
    EXPECT_EQ(LastResult(), 0);
    EXPECT_EQ(sim.Endpoint(L"render-1").mute, FALSE) << "the output was changed";
    EXPECT_EQ(library.level(), std::optional<unsigned int>(35u)) << "the output was changed";
    EXPECT_EQ(microphone.name(), std::optional<std::wstring>(L"Microphone (Simulated)"));
    EXPECT_EQ(library.outputName(), std::optional<std::wstring>(L"Speakers (Simulated)"));
}

TEST_F(CppWrapper, WithoutAMicrophoneItsReadsAreEmptyAndSayWhy) {
    sim.AddDefaultRenderDevice();
    const Library library;
    const Microphone microphone = library.microphone();
    EXPECT_FALSE(microphone.level().has_value());
    EXPECT_EQ(static_cast<unsigned int>(LastResult()), 0x80070490u);
    EXPECT_FALSE(microphone.muted().has_value());
    EXPECT_FALSE(microphone.state().has_value());
    EXPECT_FALSE(microphone.setMuted(true));
    EXPECT_FALSE(microphone.name().has_value());
    EXPECT_TRUE(library.level().has_value()) << "the output failed with the microphone";
    EXPECT_TRUE(library.outputName().has_value());
}

TEST_F(CppWrapper, TheMicrophoneRegistrationHearsOnlyTheMicrophoneAndEndsWithTheObject) {
    AddOutputAndMicrophone(sim);
    HWND window = sim.CreateWindow();
    const Library library;
    {
        const Registration registration(library.microphone(), window, kMicrophoneMessage);
        ASSERT_TRUE(registration);
        sim.ChangeVolume(L"render-1", 0.6f, TRUE);
        sim.ChangeVolume(L"capture-1", 0.5f, FALSE);
        sim.WaitForNotifications();
        const auto messages = sim.TakeMessages(window);
        ASSERT_EQ(messages.size(), 1u) << "the output's change reached the microphone's window";
        EXPECT_EQ(messages[0].message, kMicrophoneMessage);
        const VolumeState decoded = DecodeVolumeMessage(messages[0].wParam);
        EXPECT_EQ(decoded.level, 50u);
        EXPECT_FALSE(decoded.muted);
    }
    sim.ChangeVolume(L"capture-1", 0.7f, TRUE);
    sim.WaitForNotifications();
    EXPECT_TRUE(sim.TakeMessages(window).empty()) << "the destructor did not unregister";
}

TEST_F(CppWrapper, NothingFromAnUninitialisedLibrary) {
    sim.Fail("CoCreateInstance", E_OUTOFMEMORY);
    const Library library;
    ASSERT_FALSE(library);
    const Microphone microphone = library.microphone();
    EXPECT_FALSE(microphone);
    EXPECT_FALSE(Registration(microphone, sim.CreateWindow(), kMicrophoneMessage));
    EXPECT_FALSE(library.outputName().has_value());
    EXPECT_EQ(LastResult(), ARDUNE_E_NOT_INITIALISED);
}

TEST(CppWrapperVersion, TakesTheLibrarysVersionApart) {
    const LibraryVersion version = Version();
    EXPECT_EQ(static_cast<int>((version.major << 16) | (version.minor << 8) | version.patch),
              Ardune_GetVersion());
    EXPECT_LE(version.minor, 0xFFu);
    EXPECT_LE(version.patch, 0xFFu);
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
