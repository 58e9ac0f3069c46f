// The keys of the device properties that the library reads from a device's property store, with
// the values the platform gives them (the toolchain's headers declare them without a definition).
#pragma once

#include "platform/Platform.h"

namespace ardune::platform {

// The name that the platform shows for a device, such as "Speakers (High Definition Audio)".
inline constexpr PROPERTYKEY kFriendlyNameKey = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

}  // namespace ardune::platform
