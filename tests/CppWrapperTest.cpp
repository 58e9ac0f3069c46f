// The C++ example's wrapper (examples/cpp) against the simulated platform: that its objects start
// and tear down the library, register and unregister, and read what the device holds.
#include <cstdint>
#include <optional>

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
