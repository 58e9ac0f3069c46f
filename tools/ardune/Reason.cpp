#include "Reason.h"

#include <cstdio>

namespace ardune_tool {
namespace {

struct KnownResult {
    std::uint32_t code;
    const char* text;
};

// The library's own codes (the ARDUNE_E_ codes of Ardune.h), then what the audio system and COM
// answer most often. Spelt as unsigned values: an HRESULT with its top bit set is negative.
const KnownResult kKnownResults[] = {
    {0x8004A001u, "the library is not initialised"},
    {0x8004A002u, "a default-device change waits for its hand-off"},
    {0x8004A003u, "no default-device change to take over"},
    {0x80004003u, "a null place for the result"},
    {0x80070057u, "invalid argument, such as a level above 100"},
    {0x8007007Au, "the buffer is too small"},
    {0x8007000Eu, "out of memory"},
    {0x800705B4u, "timed out"},
    {0x80070490u, "element not found"},
    {0x80004001u, "not implemented"},
    {0x80004002u, "no such interface"},
    {0x80004005u, "unspecified failure"},
    {0x8000FFFFu, "unexpected failure"},
    {0x80070005u, "access denied"},
    {0x80040154u, "class not registered"},
    {0x800401F0u, "COM is not initialised"},
    {0x88890004u, "the device was removed"},
    {0x8889000Au, "the device is in use"},
};

}  // namespace

std::string ReasonText(std::int32_t result) {
    const std::uint32_t code = static_cast<std::uint32_t>(result);
    for (const KnownResult& known : kKnownResults) {
        if (known.code == code) {
            return known.text;
        }
    }
    return {};
}

std::string DescribeResult(std::int32_t result) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned int>(result));
    const std::string text = ReasonText(result);
    return text.empty() ? std::string(hex) : std::string(hex) + ": " + text;
}

std::string WithReason(const std::string& step, std::int32_t result) {
    if (result >= 0) {
        return step;
    }
    return step + " (" + DescribeResult(result) + ")";
}

}  // namespace ardune_tool
