// Ardune for C++17 hosts: the library's lifetime and a window's registration as objects, over the
// C interface of Ardune.h. Header-only; it needs nothing but Ardune.h and the standard library.
//
//   ardune::Library library(window, WM_APP + 1);   // Ardune_InitEx; Ardune_DeInit at scope end
//   if (!library) { /* the library could not start */ }
//   std::optional<unsigned int> level = library.level();
//   ardune::Registration volume(library, window, WM_APP + 2);   // Ardune_Register, and
//   if (!volume) { /* not registered */ }                       // Ardune_Unregister at scope end
//   const ardune::Microphone microphone = library.microphone();    // the default microphone
//   std::optional<bool> micMuted = microphone.muted();
//   ardune::Registration micVolume(microphone, window, WM_APP + 3);  // Ardune_RegisterMicrophone
//   std::optional<std::wstring> name = library.outputName();       // "Speakers (...)", say
//   if (!name) { int why = ardune::LastResult(); /* an HRESULT: ARDUNE_E_... or the platform's */ }
//
// The library is one per process: keep one Library alive for as long as the host uses it. Declare
// the window first, then the Library, then the Registrations: objects go in the reverse order, so
// nothing is posted to a destroyed window and the library is torn down before it is unloaded.
#ifndef ARDUNE_HPP
#define ARDUNE_HPP

#include <cstdint>
#include <optional>
#include <string>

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

// The friendly name of the default output (microphone 0) or microphone, or nothing.
inline std::optional<std::wstring> DeviceName(int microphone) {
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {};
    return Ardune_GetDeviceName(microphone, name, ARDUNE_DEVICE_NAME_CAPACITY) == 1
               ? std::optional<std::wstring>(std::wstring(name))
               : std::nullopt;
}

// Why this thread's last call into the library failed, as an HRESULT: one of the ARDUNE_E_ codes
// or the audio system's own; 0 after a call that worked. Read it right after the call that
// failed: every member below is one or two calls, and the last of them is what it tells of.
inline int LastResult() {
    return Ardune_GetLastResult();
}

struct LibraryVersion {
    unsigned int major = 0;
    unsigned int minor = 0;
    unsigned int patch = 0;
};

// The version of the DLL that is loaded, which may be newer than this header.
inline LibraryVersion Version() {
    const unsigned int packed = static_cast<unsigned int>(Ardune_GetVersion());
    return LibraryVersion{packed >> 16, (packed >> 8) & 0xFFu, packed & 0xFFu};
}

class Microphone;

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

    // The friendly name of the default output, as Windows shows it; nothing without one.
    std::optional<std::wstring> outputName() const { return DeviceName(0); }

    // The default microphone, which the library follows by itself (there is no hand-off).
    Microphone microphone() const;

  private:
    bool initialised_;
};

// The default microphone (capture, console role): the same reads and changes as the output's,
// and its own registrations. A machine without one still has a Library; every read here is then
// empty, and LastResult says why.
class Microphone {
  public:
    // The library is taken only to show that it must outlive the microphone's use.
    explicit Microphone(const Library& library) : initialised_(static_cast<bool>(library)) {}

    explicit operator bool() const { return initialised_; }

    std::optional<unsigned int> level() const {
        unsigned int value = 0;
        return Ardune_GetMicrophoneVolumeLevel(&value) == 1 ? std::optional<unsigned int>(value)
                                                            : std::nullopt;
    }

    std::optional<bool> muted() const {
        int value = 0;
        return Ardune_GetMicrophoneMute(&value) == 1 ? std::optional<bool>(value != 0)
                                                     : std::nullopt;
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
    bool setLevel(unsigned int percent) const {
        return Ardune_SetMicrophoneVolumeLevel(percent) == 1;
    }
    bool setMuted(bool mute) const { return Ardune_SetMicrophoneMute(mute ? 1 : 0) == 1; }

    std::optional<std::wstring> name() const { return DeviceName(1); }

  private:
    bool initialised_;
};

inline Microphone Library::microphone() const {
    return Microphone(*this);
}

// One window's registration for the volume message, of the output or of the microphone, removed
// again when the object goes. Decode the message's WPARAM with DecodeVolumeMessage.
class Registration {
  public:
    // The output's changes. The library is taken only to show that it must outlive the
    // registration.
    Registration(const Library& library, void* window, unsigned int message)
        : window_(window),
          message_(message),
          microphone_(false),
          registered_(static_cast<bool>(library) && Ardune_Register(window, message) == 1) {}

    // The microphone's changes; after a switch of the default microphone, one message with the
    // new device's level and mute state.
    Registration(const Microphone& microphone, void* window, unsigned int message)
        : window_(window),
          message_(message),
          microphone_(true),
          registered_(static_cast<bool>(microphone) &&
                      Ardune_RegisterMicrophone(window, message) == 1) {}

    // Removes every registration of this window and message from its list, also one made twice.
    ~Registration() {
        if (!registered_) {
            return;
        }
        if (microphone_) {
            Ardune_UnregisterMicrophone(window_, message_);
        } else {
            Ardune_Unregister(window_, message_);
        }
    }

    // A second owner would unregister the pair under the first.
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    explicit operator bool() const { return registered_; }

  private:
    void* window_;
    unsigned int message_;
    bool microphone_;
    bool registered_;
};

}  // namespace ardune

#endif
