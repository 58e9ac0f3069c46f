// DeviceChanges: the hosts' registrations for the device-changes message, and the side (output or
// microphone) of every device id the library has placed, so that a report of a device that is
// gone already can still be posted with its side.
//
// The output's controller posts here from its device reports; the hosts add and remove
// registrations, and have the sides learnt, from their threads. The sides are only ever added
// until the object goes, so a report reads them without a lock.
#pragma once

#include <atomic>
#include <string_view>

#include "notify/RegistrationList.h"
#include "platform/Heap.h"
#include "platform/HeapText.h"
#include "platform/Platform.h"

namespace ardune {

// The side of a device, as the device-changes message gives it.
enum class DeviceSide : int { Output = 0, Microphone = 1 };

class DeviceChanges {
  public:
    DeviceChanges() = default;
    ~DeviceChanges();

    bool Add(HWND window, UINT messageId) { return registrations.Add(window, messageId); }
    void Remove(HWND window, UINT messageId) { registrations.Remove(window, messageId); }
    // Whether a report has anybody to tell: without, it need not place the device.
    bool Heard() const { return !registrations.Empty(); }

    // Posts the change (the WPARAM, ARDUNE_DEVICE_ADDED and the rest) to every registration.
    void Post(UINT change, DeviceSide side) const;

    // The side learnt for that id, if any.
    bool SideOf(std::wstring_view id, DeviceSide& side) const noexcept;
    // Keeps the side of that id unless it is known: false without memory for it.
    bool Learn(std::wstring_view id, DeviceSide side) noexcept;

    DeviceChanges(const DeviceChanges&) = delete;
    DeviceChanges& operator=(const DeviceChanges&) = delete;

  private:
    struct KnownSide : platform::HeapObject<platform::ObjectKind::DeviceText> {
        platform::HeapText id;
        DeviceSide side = DeviceSide::Output;
        KnownSide* next = nullptr;
    };

    RegistrationList registrations;
    // Linked newest first; a learner links an entry in with one exchange.
    std::atomic<KnownSide*> known{nullptr};
};

}  // namespace ardune
