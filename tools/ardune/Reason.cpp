#include "Reason.h"

#include <cstdio>

#include "Ardune.h"

namespace ardune_tool {
namespace {

struct KnownResult {
    std::uint32_t code;
    const char* text;
};

constexpr std::uint32_t Code(int result) {
    return static_cast<std::uint32_t>(result);
}

// The library's own codes (the ARDUNE_E_ codes of Ardune.h), then what the audio system and COM
// answer most often. Held as unsigned values: an HRESULT with its top bit set is negative.
const KnownResult kKnownResults[] = {
    {Code(ARDUNE_E_NOT_INITIALISED), "the library is not initialised"},
    {Code(ARDUNE_E_HAND_OFF_PENDING), "a default-device change waits for its hand-off"},
    {Code(ARDUNE_E_NOTHING_TO_TAKE_OVER), "no default-device change to take over"},
    {Code(ARDUNE_E_NULL_PLACE), "a null place for the result"},
    {Code(ARDUNE_E_LEVEL_TOO_HIGH), "invalid argument, such as a level above 100"},
    {Code(ARDUNE_E_BUFFER_TOO_SMALL), "the buffer is too small"},
    {Code(ARDUNE_E_NO_MEMORY), "out of memory"},
    {Code(ARDUNE_E_TIMEOUT), "timed out"},
    {Code(ARDUNE_E_REBUILDING), "the library is taking the device again after devices changed"},
    {0x80070490u, "element not found"},
    {0x80004001u, "not implemented"},
    {0x80004002u, "no such interface"},
    {0x80004005u, "unspecified failure"},
    {0x8000FFFFu, "unexpected failure"},
    {0x80070005u, "access denied"},
    {0x80040154u, "class not registered"},
    {0x800401F0u, "COM is not initialised"},
    {Code(ARDUNE_E_DEVICE_NOT_ACTIVE), "the device was removed"},
    {0x8889000Au, "the device is in use"},
};

// A few words for the code, "element not found" for 0x80070490; empty for a code without any.
std::string ReasonText(std::int32_t result) {
    const std::uint32_t code = static_cast<std::uint32_t>(result);
    for (const KnownResult& known : kKnownResults) {
        if (known.code == code) {
            return known.text;
        }
    }
    return {};
}

}  // namespace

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
