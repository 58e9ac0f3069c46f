// Checks of what the volume exports answer, shared by the scenarios.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ArduneLibrary.h"
#include "HostWindow.h"

namespace e2e {

// Written into a place before an export that must leave it alone.
constexpr unsigned kUnwritten = 0xA5A5A5A5u;

// The platform's answer for a default endpoint that is not there: "element not found".
constexpr int kNoSuchDevice = static_cast<int>(0x80070490u);

// The project's version, as the build gives it, and as Ardune_GetVersion answers it.
constexpr DWORD kMajor = ARDUNE_E2E_VERSION_MAJOR;
constexpr DWORD kMinor = ARDUNE_E2E_VERSION_MINOR;
constexpr DWORD kPatch = ARDUNE_E2E_VERSION_PATCH;
constexpr int kVersion = static_cast<int>((kMajor << 16) | (kMinor << 8) | kPatch);

// The level (or the mute state) read back as 1 with the value expected.
void CheckLevel(ArduneLibrary& library, unsigned expected, const std::string& when);
void CheckMute(ArduneLibrary& library, int expected, const std::string& when);

// Every volume and mute export answering 0, the two reads with their places unwritten: the
// library is not initialised, or has no device.
void CheckVolumeExportsRefused(ArduneLibrary& library, const std::string& when);

// The microphone's level (or mute state) read back as 1 with the value expected.
void CheckMicrophoneLevel(ArduneLibrary& library, unsigned expected, const std::string& when);
void CheckMicrophoneMute(ArduneLibrary& library, int expected, const std::string& when);

// Every microphone export and the name of the device answering 0, the reads with their places
// unwritten, and each followed by Ardune_GetLastResult's `reason`, or any failure when it is 0.
void CheckMicrophoneExportsRefused(ArduneLibrary& library, int reason, const std::string& when);

// Every export that reads or sets a device by its id, given `id`, answering 0 with its place
// unwritten, each followed by Ardune_GetLastResult's `reason`, or any failure when it is 0.
void CheckDeviceExportsRefused(ArduneLibrary& library, const wchar_t* id, int reason,
                               const std::string& when);

// The ids of the active devices of a side, as Ardune_ListDevices gives them to a host that first
// asks for the size (a null list with a capacity of 0, answered 0 with ARDUNE_E_BUFFER_TOO_SMALL)
// and then passes exactly that size; the list is checked for its form: each id with its NUL,
// one more NUL, and nothing beyond the size.
std::vector<std::wstring> ListedIds(ArduneLibrary& library, int microphone,
                                    const std::string& when);

// The friendly name of the device of that id, read as 1 with room to spare.
std::wstring NameById(ArduneLibrary& library, const wchar_t* id, const std::string& when);

// The default device's id of that side, read as 1 with ARDUNE_DEVICE_ID_CAPACITY.
std::wstring DefaultId(ArduneLibrary& library, int microphone, const std::string& when);

// The friendly name of the output (microphone 0) or the microphone read as 1, and `expected`
// to the last UTF-16 unit.
void CheckName(ArduneLibrary& library, int microphone, const wchar_t* expected,
               const std::string& when);

// The WPARAM of a volume message: the level in the low word, the mute state in the high word.
WPARAM VolumeWord(unsigned level, bool muted);

// Every message at the window is `id`, with LPARAM 0 and the words expected, in order.
void CheckVolumeMessages(const HostWindow& window, UINT id, const std::vector<WPARAM>& expected,
                         const std::string& who);

}  // namespace e2e
