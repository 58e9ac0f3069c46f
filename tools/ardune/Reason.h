// The reason behind a failed call, as the error lines show it: the HRESULT that
// Ardune_GetLastResult gave, in hexadecimal, with a few words for the codes that hosts meet.
// Plain C++, so that the native build tests it.
#pragma once

#include <cstdint>
#include <string>

namespace ardune_tool {

// "0x80070490: element not found", or "0x8004FFFF" for a code without words.
std::string DescribeResult(std::int32_t result);

// The failed step's text with its reason, "no default output device (0x80070490: element not
// found)"; the step's text alone when the result says there was no failure (0 or above).
std::string WithReason(const std::string& step, std::int32_t result);

}  // namespace ardune_tool
