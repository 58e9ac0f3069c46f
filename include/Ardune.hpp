// Ardune for C++17 hosts: the library's lifetime and a window's registration as objects, over the
// C interface of Ardune.h. Header-only; it needs nothing but Ardune.h and the standard library.
//
//   ardune::Library library(window, WM_APP + 1);   // Ardune_InitEx; Ardune_DeInit once the
//   if (!library) { /* the library could not start */ }   // last Library has gone
//   std::optional<unsigned int> level = library.level();
//   ardune::Registration volume(library, window, WM_APP + 2);   // Ardune_Register, and
//   if (!volume) { /* not registered */ }                       // Ardune_Unregister at scope end
//   std::optional<bool> micMuted = library.muted(ardune::Device::microphone);
//   ardune::Registration mic(library, window, WM_APP + 3, ardune::Device::microphone);
//
// A call that answers nothing (std::nullopt, false) leaves its reason in ardune::LastResult(),
// until the thread's next call into the library.
//
// The library is one per process, and every Library shares it. Each one that started counts as an
// owner, and only the last owner to go tears the library down, so that a helper may make a Library
// of its own for a quick read without stopping the host's. The library keeps the window and
// message of the owner that started it until the last owner has gone, also once that one has:
// a later Library's are unused, as Ardune_InitEx keeps the first. COM is given back only on the
// thread that initialised. So let the owner that started the library outlive the others. Do not
// call Ardune_Init or Ardune_DeInit beside these objects: the count knows only of Libraries. It is
// kept in each program module (EXE or DLL) that includes this header, so two DLLs of one process
// that use it must agree which of them keeps the library.
//
// Declare the window first, then the Library, then the Registrations: objects go in the reverse
// order, so nothing is posted to a destroyed window and the library is torn down before it is
// unloaded.
#ifndef ARDUNE_HPP
#define ARDUNE_HPP

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Ardune.h"

namespace ardune {

// Which default device a call is about: the output (render, multimedia role) or the microphone
// (capture, console role).
enum class Device { output, microphone };

// The HRESULT behind the result of this thread's last call into the library: 0 after a success,
// else the audio system's failure code or one of the ARDUNE_E_ codes of Ardune.h.
inline int LastResult() {
    return Ardune_GetLastResult();
}

// The DLL's version, as (major << 16) | (minor << 8) | patch.
inline int LibraryVersion() {
    return Ardune_GetVersion();
}

// What the volume message's WPARAM says: the level in its low word, the mute flag in its high one.
struct VolumeState {
    unsigned int level = 0;  // 0 to 100
    bool muted = false;
};

// WPARAM is pointer-sized; std::uintptr_t takes it whole on x86 and x64 alike. The same as
// ARDUNE_LEVEL and ARDUNE_MUTED, with the mute flag as a bool.
inline VolumeState DecodeVolumeMessage(std::uintptr_t wParam) {
    return VolumeState{static_cast<unsigned int>(wParam & 0xFFFFu),
                       ((wParam >> 16) & 0xFFFFu) != 0};
}

namespace detail {

// The Libraries that started and have not gone yet. A start and the last teardown each happen
// under the lock, so that a Library starting on one thread while the last owner goes on another
// either counts before the teardown is decided or initialises again after it.
struct LibraryOwners {
    std::mutex lock;
    unsigned long count = 0;
};

// A function's static, built while the first Library starts and so before that one is complete:
// it outlives every Library, static ones included.
inline LibraryOwners& Owners() {
    static LibraryOwners owners;
    return owners;
}

}  // namespace detail

class Library {
  public:
    // Ardune_Init: no message when the default output device changes.
    Library() : initialised_(Start([] { return Ardune_Init(); })) {}

    // Ardune_InitEx: window is posted defaultDeviceMessage when the default output device
    // changes; answer it on the window's thread with completeDefaultDeviceChange(). While another
    // owner lives, the library keeps the window and message that it was started with.
    Library(void* window, unsigned int defaultDeviceMessage)
        : initialised_(Start([&] { return Ardune_InitEx(window, defaultDeviceMessage, 0); })) {}

    // The last owner's teardown also removes every registration, so no message is posted after
    // it.
    ~Library() { GiveUp(); }

    // A copy would be an owner that never started.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // A move hands the ownership over: the count stays, and the object moved from owns nothing.
    Library(Library&& other) noexcept : initialised_(std::exchange(other.initialised_, false)) {}
    Library& operator=(Library&& other) noexcept {
        if (this != &other) {
            GiveUp();
            initialised_ = std::exchange(other.initialised_, false);
        }
        return *this;
    }

    // Whether this object is an owner: it started, and was not moved from. One that is not asks
    // the library all the same, which answers only while another owner lives.
    explicit operator bool() const { return initialised_; }

    // Nothing when there is no such device or the device refused the read.
    std::optional<unsigned int> level(Device device = Device::output) const {
        unsigned int value = 0;
        const int read = device == Device::microphone ? Ardune_GetMicrophoneVolumeLevel(&value)
                                                      : Ardune_GetVolumeLevel(&value);
        return read == 1 ? std::optional<unsigned int>(value) : std::nullopt;
    }

    std::optional<bool> muted(Device device = Device::output) const {
        int value = 0;
        const int read = device == Device::microphone ? Ardune_GetMicrophoneMute(&value)
                                                      : Ardune_GetMute(&value);
        return read == 1 ? std::optional<bool>(value != 0) : std::nullopt;
    }

    // Both halves, or nothing when either read fails. The mute state is read only once the level
    // was, so that LastResult() tells why the first failed read failed.
    std::optional<VolumeState> state(Device device = Device::output) const {
        const std::optional<unsigned int> currentLevel = level(device);
        if (!currentLevel) {
            return std::nullopt;
        }
        const std::optional<bool> currentMute = muted(device);
        if (!currentMute) {
            return std::nullopt;
        }
        return VolumeState{*currentLevel, *currentMute};
    }

    // Each is true when the device took the change (a level above 100 is refused).
    bool setLevel(unsigned int percent, Device device = Device::output) const {
        return (device == Device::microphone ? Ardune_SetMicrophoneVolumeLevel(percent)
                                             : Ardune_SetVolumeLevel(percent)) == 1;
    }
    bool setMuted(bool mute, Device device = Device::output) const {
        return (device == Device::microphone ? Ardune_SetMicrophoneMute(mute ? 1 : 0)
                                             : Ardune_SetMute(mute ? 1 : 0)) == 1;
    }
    // The output's alone: the microphone has no steps.
    bool stepUp() const { return Ardune_VolumeLevelStepUp() == 1; }
    bool stepDown() const { return Ardune_VolumeLevelStepDown() == 1; }

    // The device's friendly name, as Windows shows it, in UTF-16; nothing when there is no such
    // device or it would not tell.
    std::optional<std::wstring> deviceName(Device device = Device::output) const {
        wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {};
        if (Ardune_GetDeviceName(device == Device::microphone ? 1 : 0, name,
                                 ARDUNE_DEVICE_NAME_CAPACITY) != 1) {
            return std::nullopt;
        }
        return std::wstring(name);
    }

    // The answer to the default-device message: moves the volume calls and every registration to
    // the new device. It may wait up to 3 seconds; false when no change was there to take over.
    bool completeDefaultDeviceChange() const { return Ardune_OnDefaultDeviceChanged() == 1; }

  private:
    // A Library that failed to start is no owner: its reason stays in LastResult().
    template <class Initialise>
    static bool Start(Initialise initialise) {
        detail::LibraryOwners& owners = detail::Owners();
        const std::lock_guard<std::mutex> hold(owners.lock);
        if (initialise() != 1) {
            return false;
        }
        ++owners.count;
        return true;
    }

    void GiveUp() noexcept {
        if (!initialised_) {
            return;
        }
        initialised_ = false;
        detail::LibraryOwners& owners = detail::Owners();
        const std::lock_guard<std::mutex> hold(owners.lock);
        if (--owners.count == 0) {
            Ardune_DeInit();
        }
    }

    bool initialised_;
};

// One window's registration for the volume message of the output or of the microphone, removed
// again when the object goes. Decode the message's WPARAM with DecodeVolumeMessage.
class Registration {
  public:
    // The library is taken only to show that it must outlive the registration.
    Registration(const Library& library, void* window, unsigned int message,
                 Device device = Device::output)
        : window_(window),
          message_(message),
          device_(device),
          registered_(static_cast<bool>(library) && Register(window, message, device)) {}

    // Removes every registration of this window and message in the device's list, also one made
    // twice.
    ~Registration() {
        if (registered_) {
            if (device_ == Device::microphone) {
                Ardune_UnregisterMicrophone(window_, message_);
            } else {
                Ardune_Unregister(window_, message_);
            }
        }
    }

    // A second owner would unregister the pair under the first.
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    explicit operator bool() const { return registered_; }

  private:
    static bool Register(void* window, unsigned int message, Device device) {
        return (device == Device::microphone ? Ardune_RegisterMicrophone(window, message)
                                             : Ardune_Register(window, message)) == 1;
    }

    void* window_;
    unsigned int message_;
    Device device_;
    bool registered_;
};

}  // namespace ardune

#endif
