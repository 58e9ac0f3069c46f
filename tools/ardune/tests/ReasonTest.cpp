#include "Reason.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ardune_tool {
namespace {

std::int32_t Hresult(std::uint32_t code) {
    return static_cast<std::int32_t>(code);
}

// Every code of the library's own (Ardune.h's ARDUNE_E_ codes), then the platform's that hosts
// meet, each with its words; an HRESULT is negative, so a sign mistake shows here too.
TEST(CommandLineReasonTest, NamesTheLibrarysCodesAndThePlatformsCommonOnes) {
    struct NamedCase {
        std::uint32_t code;
        std::string described;
    };
    const NamedCase cases[] = {
        {0x8004A001u, "0x8004A001: the library is not initialised"},
        {0x8004A002u, "0x8004A002: a default-device change waits for its hand-off"},
        {0x8004A003u, "0x8004A003: no default-device change to take over"},
        {0x80004003u, "0x80004003: a null place for the result"},
        {0x80070057u, "0x80070057: invalid argument, such as a level above 100"},
        {0x8007007Au, "0x8007007A: the buffer is too small"},
        {0x8007000Eu, "0x8007000E: out of memory"},
        {0x800705B4u, "0x800705B4: timed out"},
        {0x8004A004u, "0x8004A004: the library is taking the device again after devices changed"},
        {0x80070490u, "0x80070490: element not found"},
        {0x80004001u, "0x80004001: not implemented"},
        {0x80004005u, "0x80004005: unspecified failure"},
        {0x80070005u, "0x80070005: access denied"},
        {0x88890004u, "0x88890004: the device was removed"},
        // Codes without words are shown by their number alone, all eight digits.
        {0x8004A0FFu, "0x8004A0FF"},
        {0x80070491u, "0x80070491"},
        {0x00000001u, "0x00000001"},
    };
    for (const NamedCase& c : cases) {
        SCOPED_TRACE(c.described);
        EXPECT_EQ(DescribeResult(Hresult(c.code)), c.described);
    }
}

TEST(CommandLineReasonTest, AFailedStepCarriesItsReasonAndASuccessNone) {
    EXPECT_EQ(WithReason("no default output device", Hresult(0x80070490u)),
              "no default output device (0x80070490: element not found)");
    EXPECT_EQ(WithReason("the audio device refused the change", Hresult(0x80004001u)),
              "the audio device refused the change (0x80004001: not implemented)");
    EXPECT_EQ(WithReason("no default microphone", Hresult(0x8004FFFFu)),
              "no default microphone (0x8004FFFF)");
    // A library that answered 0 but left S_OK, or S_FALSE, gives no reason to show.
    EXPECT_EQ(WithReason("cannot start the audio library", 0), "cannot start the audio library");
    EXPECT_EQ(WithReason("cannot start the audio library", 1), "cannot start the audio library");
}

}  // namespace
}  // namespace ardune_tool
