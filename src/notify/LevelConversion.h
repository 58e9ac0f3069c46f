// Conversions between the platform's scalar level (0.0 to 1.0) and the library's whole percentage.
#pragma once

#include "platform/Platform.h"

namespace ardune {

// The scalar times 100, rounded half up: 0.125 gives 13, the float nearest 0.285 gives 28.
// Scalars outside 0.0 to 1.0 count as the nearer end.
UINT ScalarToPercentage(float scalar);

// The percentage over 100, narrowed to the nearest float: 0 gives 0.0 and 100 exactly 1.0.
float PercentageToScalar(UINT percentage);

}  // namespace ardune
