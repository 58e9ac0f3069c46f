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
// Every device by its id, whatever the defaults are:
//   std::optional<std::vector<std::wstring>> outputs = library.listDevices();
//   std::optional<ardune::VolumeState> headset = library.state(savedId);   // an id kept earlier
//   ardune::Registration headsetChanges(library, window, WM_APP + 4, savedId);
//   ardune::DeviceChangesRegistration changes(library, window, WM_APP + 5);   // list again then
//
// Every application (a process that plays on the default output), by its process id:
//   std::optional<std::vector<ardune::ProcessId>> programs = library.listApplications();
//   std::optional<std::wstring> name = library.applicationName(program);   // L"player.exe"
//   library.setLevel(40, program);                         // on every session of that process
//   ardune::ApplicationsRegistration mixer(library, window, WM_APP + 6, WM_APP + 7);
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

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ardune.h"

namespace ardune {

// Which side a call is about: the outputs (render devices) or the microphones (capture devices).
// A call without an id reaches that side's default device: the output (render, multimedia role)
// or the microphone (capture, console role).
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

// What the device-changes message says: what happened, and on which side (its WPARAM and LPARAM,
// see Ardune_RegisterDeviceChanges). It names no device: list the devices again to see which.
enum class DeviceChangeKind : unsigned int {
    added = ARDUNE_DEVICE_ADDED,                     // added, or became active
    removed = ARDUNE_DEVICE_REMOVED,                 // removed, or stopped being active
    defaultChanged = ARDUNE_DEFAULT_DEVICE_CHANGED,  // the default output or microphone
    renamed = ARDUNE_DEVICE_RENAMED,                 // a friendly name
};

struct DeviceChange {
    DeviceChangeKind kind = DeviceChangeKind::added;
    Device side = Device::output;
};

inline DeviceChange DecodeDeviceChangesMessage(std::uintptr_t wParam, std::intptr_t lParam) {
    return DeviceChange{static_cast<DeviceChangeKind>(static_cast<unsigned int>(wParam)),
                        lParam == ARDUNE_SIDE_MICROPHONE ? Device::microphone : Device::output};
}

// A process, by its id (a DWORD of Windows', as GetCurrentProcessId gives it), as the calls of
// every application name it: ardune::ProcessId{pid}. A type of its own, so that a process id is
// never taken for a level or a device, nor one for it.
enum class ProcessId : unsigned int {};

// What the applications' volume message says: the application's level and mute state, as the
// output's volume message has them in its WPARAM, and whose they are, its LPARAM.
struct ApplicationVolume {
    ProcessId process{};
    VolumeState state;
};

namespace detail {

// LPARAM is pointer-sized; a process id is its low 32 bits.
inline ProcessId ProcessIdOf(std::intptr_t lParam) {
    return ProcessId{static_cast<unsigned int>(static_cast<std::uintptr_t>(lParam) & 0xFFFFFFFFu)};
}

}  // namespace detail

inline ApplicationVolume DecodeApplicationVolumeMessage(std::uintptr_t wParam,
                                                        std::intptr_t lParam) {
    return ApplicationVolume{detail::ProcessIdOf(lParam), DecodeVolumeMessage(wParam)};
}

// What the applications' list message says (its WPARAM, see Ardune_RegisterApplications): an
// application appeared or went, or, after a switch of the default output, the whole list changed.
enum class ApplicationChangeKind : unsigned int {
    removed = ARDUNE_APPLICATION_REMOVED,  // its last session expired, or its process ended
    added = ARDUNE_APPLICATION_ADDED,
    listAgain = ARDUNE_APPLICATIONS_CHANGED,  // the new default output's: list them again
};

// The process is the one that appeared or went, and ProcessId{0} with listAgain.
struct ApplicationChange {
    ApplicationChangeKind kind = ApplicationChangeKind::added;
    ProcessId process{};
};

inline ApplicationChange DecodeApplicationListMessage(std::uintptr_t wParam, std::intptr_t lParam) {
    return ApplicationChange{static_cast<ApplicationChangeKind>(static_cast<unsigned int>(wParam)),
                             detail::ProcessIdOf(lParam)};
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

// The ids of a list as Ardune_ListDevices writes it, each followed by its NUL and the whole by one
// more, read no further than its first `size` characters.
inline std::vector<std::wstring> SplitDeviceList(const wchar_t* list, std::size_t size) {
    std::vector<std::wstring> ids;
    std::size_t start = 0;
    while (start < size && list[start] != L'\0') {
        std::size_t end = start;
        while (end < size && list[end] != L'\0') {
            ++end;
        }
        ids.emplace_back(list + start, end - start);
        start = end + 1;
    }
    return ids;
}

// list(buffer, capacity, size) is one of the library's lists: it writes the list to buffer when it
// fits in capacity elements, and its size to *size also when it does not (answering 0 then). The
// first call asks for the size, with no buffer; the list may grow before the next one, and a call
// that did not fit is made again with the size it gave, for as long as the list grows. The
// elements written, or nothing when a call fails for another reason (it leaves *size unwritten)
// or asks for no more than it was given.
template <class Element, class List>
std::optional<std::vector<Element>> ReadGrowingList(List list) {
    std::vector<Element> buffer;
    for (;;) {
        const unsigned int capacity = static_cast<unsigned int>(buffer.size());
        unsigned int size = 0;
        if (list(buffer.empty() ? nullptr : buffer.data(), capacity, &size) == 1) {
            buffer.resize(size < capacity ? size : capacity);
            return buffer;
        }
        if (size <= capacity) {
            return std::nullopt;
        }
        buffer.assign(size, Element{});
    }
}

// list(ids, capacity, needed) is Ardune_ListDevices for one side.
template <class List>
std::optional<std::vector<std::wstring>> ReadDeviceList(List list) {
    const std::optional<std::vector<wchar_t>> characters = ReadGrowingList<wchar_t>(list);
    if (!characters) {
        return std::nullopt;
    }
    return SplitDeviceList(characters->data(), characters->size());
}

// list(processIds, capacity, count) is Ardune_ListApplications.
template <class List>
std::optional<std::vector<ProcessId>> ReadApplicationList(List list) {
    const std::optional<std::vector<unsigned int>> ids = ReadGrowingList<unsigned int>(list);
    if (!ids) {
        return std::nullopt;
    }
    std::vector<ProcessId> processes;
    processes.reserve(ids->size());
    for (const unsigned int id : *ids) {
        processes.push_back(ProcessId{id});
    }
    return processes;
}

inline int SideOf(Device device) {
    return device == Device::microphone ? 1 : 0;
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
        return StateOf(device);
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
        if (Ardune_GetDeviceName(detail::SideOf(device), name, ARDUNE_DEVICE_NAME_CAPACITY) != 1) {
            return std::nullopt;
        }
        return std::wstring(name);
    }

    // --- Every device, by its id ---
    // An id is the audio system's, as listDevices() and defaultDeviceId() give it; it stays the
    // same across restarts, so a host may keep it in its settings. The calls with an id reach that
    // device whatever the defaults are. Each answers nothing (or false) when the device is not
    // known (the audio system's code, 0x80070490 on Windows), not active now
    // (ARDUNE_E_DEVICE_NOT_ACTIVE) or refused.

    // The ids of every active device of that side, in the audio system's order; an empty list
    // when there is none, nothing when the devices could not be listed.
    std::optional<std::vector<std::wstring>> listDevices(Device side = Device::output) const {
        return detail::ReadDeviceList(
            [side](wchar_t* ids, unsigned int capacity, unsigned int* needed) {
                return Ardune_ListDevices(detail::SideOf(side), ids, capacity, needed);
            });
    }

    // The id of the default device of that side, as the calls without an id follow it.
    std::optional<std::wstring> defaultDeviceId(Device device = Device::output) const {
        wchar_t id[ARDUNE_DEVICE_ID_CAPACITY] = {};
        if (Ardune_GetDefaultDeviceId(detail::SideOf(device), id, ARDUNE_DEVICE_ID_CAPACITY) != 1) {
            return std::nullopt;
        }
        return std::wstring(id);
    }

    std::optional<unsigned int> level(const std::wstring& id) const {
        unsigned int value = 0;
        return Ardune_GetDeviceVolumeLevel(id.c_str(), &value) == 1
                   ? std::optional<unsigned int>(value)
                   : std::nullopt;
    }

    std::optional<bool> muted(const std::wstring& id) const {
        int value = 0;
        return Ardune_GetDeviceMute(id.c_str(), &value) == 1 ? std::optional<bool>(value != 0)
                                                             : std::nullopt;
    }

    std::optional<VolumeState> state(const std::wstring& id) const { return StateOf(id); }

    bool setLevel(unsigned int percent, const std::wstring& id) const {
        return Ardune_SetDeviceVolumeLevel(id.c_str(), percent) == 1;
    }
    bool setMuted(bool mute, const std::wstring& id) const {
        return Ardune_SetDeviceMute(id.c_str(), mute ? 1 : 0) == 1;
    }

    std::optional<std::wstring> deviceName(const std::wstring& id) const {
        wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {};
        if (Ardune_GetDeviceNameById(id.c_str(), name, ARDUNE_DEVICE_NAME_CAPACITY) != 1) {
            return std::nullopt;
        }
        return std::wstring(name);
    }

    // --- Every application, by its process id ---
    // An application is a process with an audio session on the default output, playing or idle
    // (the system sounds are none); its level is its first session's, and it is muted when every
    // one of its sessions is. Each call answers nothing (or false) when the process has no session
    // there (0x80070490), and where the audio system offers no sessions (Wine's E_NOTIMPL,
    // 0x80004001).

    // The process id of every application, each once, in ascending order; an empty list when
    // there is none, nothing when they could not be listed.
    std::optional<std::vector<ProcessId>> listApplications() const {
        return detail::ReadApplicationList(Ardune_ListApplications);
    }

    // The file name of the process's executable, without its folder: L"player.exe".
    std::optional<std::wstring> applicationName(ProcessId process) const {
        wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {};
        if (Ardune_GetApplicationName(Id(process), name, ARDUNE_DEVICE_NAME_CAPACITY) != 1) {
            return std::nullopt;
        }
        return std::wstring(name);
    }

    std::optional<unsigned int> level(ProcessId process) const {
        unsigned int value = 0;
        return Ardune_GetApplicationVolumeLevel(Id(process), &value) == 1
                   ? std::optional<unsigned int>(value)
                   : std::nullopt;
    }

    std::optional<bool> muted(ProcessId process) const {
        int value = 0;
        return Ardune_GetApplicationMute(Id(process), &value) == 1 ? std::optional<bool>(value != 0)
                                                                   : std::nullopt;
    }

    std::optional<VolumeState> state(ProcessId process) const { return StateOf(process); }

    // On every session of the process.
    bool setLevel(unsigned int percent, ProcessId process) const {
        return Ardune_SetApplicationVolumeLevel(Id(process), percent) == 1;
    }
    bool setMuted(bool mute, ProcessId process) const {
        return Ardune_SetApplicationMute(Id(process), mute ? 1 : 0) == 1;
    }

    // The answer to the default-device message: moves the volume calls and every registration to
    // the new device. It may wait up to 3 seconds; false when no change was there to take over.
    bool completeDefaultDeviceChange() const { return Ardune_OnDefaultDeviceChanged() == 1; }

  private:
    static unsigned int Id(ProcessId process) { return static_cast<unsigned int>(process); }

    // Which is a Device, an id or a ProcessId.
    template <class Which>
    std::optional<VolumeState> StateOf(const Which& which) const {
        const std::optional<unsigned int> currentLevel = level(which);
        if (!currentLevel) {
            return std::nullopt;
        }
        const std::optional<bool> currentMute = muted(which);
        if (!currentMute) {
            return std::nullopt;
        }
        return VolumeState{*currentLevel, *currentMute};
    }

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

// One window's registration for the volume message of the output, of the microphone or of one
// device by its id, removed again when the object goes. Decode the message's WPARAM with
// DecodeVolumeMessage.
class Registration {
  public:
    // The library is taken only to show that it must outlive the registration.
    Registration(const Library& library, void* window, unsigned int message,
                 Device device = Device::output)
        : window_(window),
          message_(message),
          device_(device),
          registered_(static_cast<bool>(library) && Register()) {}

    // That device's changes (Ardune_RegisterDevice), whatever the defaults are. A device that is
    // away now is heard once it is back, and its return is posted once with its state.
    Registration(const Library& library, void* window, unsigned int message, std::wstring id)
        : window_(window),
          message_(message),
          id_(std::move(id)),
          registered_(static_cast<bool>(library) && Register()) {}

    // Removes every registration of this window and message in the device's list, also one made
    // twice.
    ~Registration() {
        if (!registered_) {
            return;
        }
        if (id_) {
            Ardune_UnregisterDevice(id_->c_str(), window_, message_);
        } else if (device_ == Device::microphone) {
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
    bool Register() const {
        if (id_) {
            return Ardune_RegisterDevice(id_->c_str(), window_, message_) == 1;
        }
        return (device_ == Device::microphone ? Ardune_RegisterMicrophone(window_, message_)
                                              : Ardune_Register(window_, message_)) == 1;
    }

    void* window_;
    unsigned int message_;
    Device device_ = Device::output;
    std::optional<std::wstring> id_;
    bool registered_;
};

// One window's registration for the device-changes message (Ardune_RegisterDeviceChanges),
// removed again when the object goes. Decode the message with DecodeDeviceChangesMessage, and
// list the devices again to see what changed.
class DeviceChangesRegistration {
  public:
    DeviceChangesRegistration(const Library& library, void* window, unsigned int message)
        : window_(window),
          message_(message),
          registered_(static_cast<bool>(library) &&
                      Ardune_RegisterDeviceChanges(window, message) == 1) {}

    ~DeviceChangesRegistration() {
        if (registered_) {
            Ardune_UnregisterDeviceChanges(window_, message_);
        }
    }

    DeviceChangesRegistration(const DeviceChangesRegistration&) = delete;
    DeviceChangesRegistration& operator=(const DeviceChangesRegistration&) = delete;

    explicit operator bool() const { return registered_; }

  private:
    void* window_;
    unsigned int message_;
    bool registered_;
};

// One window's registration for the two messages of every application
// (Ardune_RegisterApplications), removed again when the object goes. Decode volumeMessage with
// DecodeApplicationVolumeMessage and listMessage with DecodeApplicationListMessage; a message of 0
// is not posted. Where the audio system offers no sessions it registers all the same, and nothing
// is posted.
class ApplicationsRegistration {
  public:
    ApplicationsRegistration(const Library& library, void* window, unsigned int volumeMessage,
                             unsigned int listMessage)
        : window_(window),
          volumeMessage_(volumeMessage),
          listMessage_(listMessage),
          registered_(static_cast<bool>(library) &&
                      Ardune_RegisterApplications(window, volumeMessage, listMessage) == 1) {}

    // Removes every registration of this window and these two messages, also one made twice.
    ~ApplicationsRegistration() {
        if (registered_) {
            Ardune_UnregisterApplications(window_, volumeMessage_, listMessage_);
        }
    }

    ApplicationsRegistration(const ApplicationsRegistration&) = delete;
    ApplicationsRegistration& operator=(const ApplicationsRegistration&) = delete;

    explicit operator bool() const { return registered_; }

  private:
    void* window_;
    unsigned int volumeMessage_;
    unsigned int listMessage_;
    bool registered_;
};

}  // namespace ardune

#endif
