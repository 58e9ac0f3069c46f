// Ardune for C++ hosts: the library's lifetime as an object. Copy this file and
// ArduneRegistration.hpp into your project beside Ardune.h; they need nothing else.
//
//   ardune::Library library(window, WM_APP + 1);   // Ardune_InitEx; Ardune_DeInit at scope end
//   if (!library) { /* the library could not start */ }
//   std::optional<unsigned int> level = library.level();
//
// The library is one per process: keep one Library alive for as long as the host uses it, and
// destroy the windows it posts to only after it.
#ifndef ARDUNE_LIBRARY_HPP
#define ARDUNE_LIBRARY_HPP

#include <cstdint>
#include <optional>

#include "Ardune.h"

namespace ardune {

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

class Library {
  public:
    // Ardune_Init: no message when the default output device changes.
    Library() : initialised_(Ardune_Init() == 1) {}

    // Ardune_InitEx: window is posted defaultDeviceMessage when the default output device
    // changes; answer it on the window's thread with completeDefaultDeviceChange().
    Library(void* window, unsigned int defaultDeviceMessage)
        : initialised_(Ardune_InitEx(window, defaultDeviceMessage, 0) == 1) {}

    // The teardown also removes every registration, so no message is posted after it.
    ~Library() {
        if (initialised_) {
            Ardune_DeInit();
        }
    }

    // Two owners would tear the one library down twice.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Whether the library started; when not, every other call fails.
    explicit operator bool() const { return initialised_; }

    // Nothing when there is no output device or the device refused the read.
    std::optional<unsigned int> level() const {
        unsigned int value = 0;
        return Ardune_GetVolumeLevel(&value) == 1 ? std::optional<unsigned int>(value)
                                                  : std::nullopt;
    }

    std::optional<bool> muted() const {
        int value = 0;
        return Ardune_GetMute(&value) == 1 ? std::optional<bool>(value != 0) : std::nullopt;
    }

    // Both halves, or nothing when either read fails.
    std::optional<VolumeState> state() const {
        const std::optional<unsigned int> currentLevel = level();
        const std::optional<bool> currentMute = muted();
        if (!currentLevel || !currentMute) {
            return std::nullopt;
        }
        return VolumeState{*currentLevel, *currentMute};
    }

    // Each is true when the device took the change (a level above 100 is refused).
    bool setLevel(unsigned int percent) const { return Ardune_SetVolumeLevel(percent) == 1; }
    bool setMuted(bool mute) const { return Ardune_SetMute(mute ? 1 : 0) == 1; }
    bool stepUp() const { return Ardune_VolumeLevelStepUp() == 1; }
    bool stepDown() const { return Ardune_VolumeLevelStepDown() == 1; }

    // The answer to the default-device message: moves the volume calls and every registration to
    // the new device. It may wait up to 3 seconds; false when no change was there to take over.
    bool completeDefaultDeviceChange() const { return Ardune_OnDefaultDeviceChanged() == 1; }

  private:
    bool initialised_;
};

}  // namespace ardune

#endif
