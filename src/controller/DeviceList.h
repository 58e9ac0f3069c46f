// The lists of devices that the library reads for hosts: the ids of the active devices of a side,
// and the sides of every device the platform knows, for the device-changes message.
#pragma once

#include <cstddef>
#include <string_view>

#include "notify/DeviceChanges.h"
#include "platform/Platform.h"

namespace ardune {

// A list of device ids, each with its NUL, and one NUL more at its end: in the list's own room
// while it fits, as the lists of a machine's devices do, else on the library's heap.
class DeviceIdList {
  public:
    DeviceIdList() noexcept { ownRoom[0] = L'\0'; }
    ~DeviceIdList();
    DeviceIdList(const DeviceIdList&) = delete;
    DeviceIdList& operator=(const DeviceIdList&) = delete;

    // Makes room for that many characters in all (the closing NUL besides): false without memory.
    bool Reserve(std::size_t characters) noexcept;
    // Appends an id and its NUL: false without memory, with the list as it was.
    bool Append(std::wstring_view id) noexcept;
    // The list with its closing NUL, and how many characters that is.
    const wchar_t* Text() const noexcept { return text; }
    std::size_t Length() const noexcept { return used + 1; }

  private:
    bool MakeRoom(std::size_t more) noexcept;

    // Room for twenty ids of the platform's usual length.
    static constexpr std::size_t kOwnRoom = 1152;

    // Written before it is read: only the closing NUL is set up front.
    wchar_t ownRoom[kOwnRoom];
    wchar_t* text = ownRoom;
    // Characters of the ids and their NULs, without the closing NUL; room for one more is kept.
    std::size_t used = 0;
    std::size_t capacity = kOwnRoom;
};

// Reads the ids of the active devices of that flow, in the platform's order, into `list`: 1, or 0
// for the platform's reason or no memory, with the list as far as it got.
int ListActiveDevices(IMMDeviceEnumerator& enumerator, EDataFlow flow, DeviceIdList& list);

// Whether the platform knows a device of that id, in any state: S_OK, or its reason.
HRESULT FindDevice(IMMDeviceEnumerator& enumerator, LPCWSTR id);

// Learns the side of every device that the platform knows, in any state, into `changes`. What
// the platform will not tell is left unknown. False only without memory to keep a side.
bool LearnEverySide(IMMDeviceEnumerator& enumerator, DeviceChanges& changes);

}  // namespace ardune
