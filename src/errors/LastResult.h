// The result behind the last export that the calling thread made, for Ardune_GetLastResult, and
// the library's own reasons for a 0. Every export records one; the steps that know the reason for
// a failure record it where they find it.
#pragma once

#include "Ardune.h"
#include "platform/Platform.h"

namespace ardune {

// The library's own reasons, as the header names them.
inline constexpr HRESULT kNotInitialised = static_cast<HRESULT>(ARDUNE_E_NOT_INITIALISED);
inline constexpr HRESULT kHandOffPending = static_cast<HRESULT>(ARDUNE_E_HAND_OFF_PENDING);
inline constexpr HRESULT kNothingToTakeOver = static_cast<HRESULT>(ARDUNE_E_NOTHING_TO_TAKE_OVER);
inline constexpr HRESULT kNullPlace = static_cast<HRESULT>(ARDUNE_E_NULL_PLACE);
inline constexpr HRESULT kLevelTooHigh = static_cast<HRESULT>(ARDUNE_E_LEVEL_TOO_HIGH);
inline constexpr HRESULT kBufferTooSmall = static_cast<HRESULT>(ARDUNE_E_BUFFER_TOO_SMALL);
inline constexpr HRESULT kNoMemory = static_cast<HRESULT>(ARDUNE_E_NO_MEMORY);
inline constexpr HRESULT kTimedOut = static_cast<HRESULT>(ARDUNE_E_TIMEOUT);
inline constexpr HRESULT kRebuilding = static_cast<HRESULT>(ARDUNE_E_REBUILDING);
inline constexpr HRESULT kDeviceNotActive = static_cast<HRESULT>(ARDUNE_E_DEVICE_NOT_ACTIVE);
// What the platform answers when there is no such device: "element not found".
inline constexpr HRESULT kNoDevice = static_cast<HRESULT>(0x80070490L);

void RecordResult(HRESULT result) noexcept;
HRESULT LastResult() noexcept;

// A result of 1, recorded as S_OK.
inline int Succeeded() noexcept {
    RecordResult(S_OK);
    return 1;
}

// A result of 0, recorded with its reason.
inline int Failed(HRESULT reason) noexcept {
    RecordResult(reason);
    return 0;
}

}  // namespace ardune
