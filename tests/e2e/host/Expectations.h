// Checks of what the volume exports answer, shared by the scenarios.
#pragma once

#include <string>

#include "ArduneLibrary.h"

namespace e2e {

// Written into a place before an export that must leave it alone.
constexpr unsigned kUnwritten = 0xA5A5A5A5u;

// The level (or the mute state) read back as 1 with the value expected.
void CheckLevel(ArduneLibrary& library, unsigned expected, const std::string& when);
void CheckMute(ArduneLibrary& library, int expected, const std::string& when);

// Every volume and mute export answering 0, the two reads with their places unwritten: the
// library is not initialised, or has no device.
void CheckVolumeExportsRefused(ArduneLibrary& library, const std::string& when);

}  // namespace e2e
