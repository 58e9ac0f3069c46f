/*
 * Pins down the two conversions between a volume scalar from 0.0 to 1.0 and a whole percentage:
 * the rounding, input beyond the range, and the way there and back.
 */
#include <gtest/gtest.h>

#include <limits>

#include "notify/LevelConversion.h"

namespace ardune {
namespace {

TEST(LevelConversion, ScalarToPercentageRoundsTheFloatsExactValueHalfUp) {
    struct Case {
        // 0.125 is exact in binary, so 12.5 is a true half and must give 13; 0.285f falls just
        // short of 28.5 and must give 28.
        float scalar;
        UINT percentage;
    };
    // The floats nearest 0.285 and 0.005 lie just below them; those nearest 0.545 and 0.555
    // lie on either side of their halves.
    const Case cases[] = {
        {0.0f, 0},   {0.125f, 13}, {0.285f, 28}, {0.545f, 55}, {0.555f, 56},
        {1.0f, 100}, {0.005f, 0},  {0.254f, 25}, {0.257f, 26}, {0.5f, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScalarToPercentage(c.scalar), c.percentage) << c.scalar;
    }
}

TEST(LevelConversion, ScalarsOutsideTheRangeCountAsTheNearerEnd) {
    EXPECT_EQ(ScalarToPercentage(-0.25f), 0u);
    EXPECT_EQ(ScalarToPercentage(1.5f), 100u);
    EXPECT_EQ(ScalarToPercentage(std::numeric_limits<float>::infinity()), 100u);
    EXPECT_EQ(ScalarToPercentage(-std::numeric_limits<float>::infinity()), 0u);
    // NaN compares false with every number, so range checks alone do not settle it; the expected
    // answer is silence.
    EXPECT_EQ(ScalarToPercentage(std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST(LevelConversion, PercentageToScalarHitsTheEndsExactly) {
    EXPECT_EQ(PercentageToScalar(0), 0.0f);
    EXPECT_EQ(PercentageToScalar(100), 1.0f);
    EXPECT_EQ(PercentageToScalar(50), 0.5f);
}

TEST(LevelConversion, EveryPercentageSurvivesTheRoundTrip) {
    for (UINT percentage = 0; percentage <= 100; ++percentage) {
        EXPECT_EQ(ScalarToPercentage(PercentageToScalar(percentage)), percentage);
    }
}

}  // namespace
}  // namespace ardune
