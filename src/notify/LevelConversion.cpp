#include "notify/LevelConversion.h"

namespace ardune {

UINT ScalarToPercentage(float scalar) {
    // The platform promises 0.0 to 1.0; anything else (NaN included) is held to that range, since
    // converting an out-of-range value to an unsigned integer is undefined.
    double level = static_cast<double>(scalar);
    if (!(level > 0.0)) {
        level = 0.0;
    } else if (level > 1.0) {
        level = 1.0;
    }
    // Widened first, so that the float's exact value is what gets rounded.
    return static_cast<UINT>(level * 100.0 + 0.5);
}

float PercentageToScalar(UINT percentage) {
    return static_cast<float>(static_cast<double>(percentage) / 100.0);
}

}  // namespace ardune
