// The exported functions. Each checks the module's state and its arguments and hands the work to
// the output's controller, the microphone's or a device's; the results are theirs. Each records the
// reason behind its result for Ardune_GetLastResult, on the calling thread.
//
// What a call reads goes to a place of the library's own first, and to the host's place only
// once the call is out of the controller, counted nowhere and holding no lock: a host that
// passed a bad place and catches the fault finds the library as it was.
#include <algorithm>
#include <cwchar>
#include <string_view>

#include "Ardune.h"
#include "api/ModuleState.h"
#include "controller/DeviceList.h"
#include "controller/ProcessNames.h"
#include "errors/LastResult.h"
#include "platform/HeapText.h"
#include "platform/PropertyValue.h"
#include "platform/TaskText.h"

using ardune::ApplicationSet;
using ardune::DeviceSet;
using ardune::Failed;
using ardune::Module;
using ardune::ModuleState;
using ardune::NotifyTarget;
using ardune::Succeeded;
using ardune::VolumeControl;

namespace {

constexpr unsigned int kHighestLevel = 100;

HWND AsWindow(void* window) {
    return static_cast<HWND>(window);
}

// The reason for refusing a null place: the library's state comes first, as the checks do.
int NullPlace() {
    return Failed(Module().IsInitialised() ? ardune::kNullPlace : ardune::kNotInitialised);
}

int LevelTooHigh() {
    return Failed(Module().IsInitialised() ? ardune::kLevelTooHigh : ardune::kNotInitialised);
}

// Copies what a call read to the host's place, after a 1 only.
template <class Place, class Value>
int Deliver(int result, Place* place, Value value) {
    if (result != 0) {
        *place = static_cast<Place>(value);
    }
    return result;
}

// A text that a call read, kept by the library once the platform's copy has gone back: in room
// of its own when it fits, as every name and id does, else on the library's heap.
class TextCopy {
  public:
    // False without memory for it.
    bool Take(const wchar_t* text) noexcept {
        const std::wstring_view taken(text);
        if (taken.size() < kRoom) {
            taken.copy(room, taken.size());
            room[taken.size()] = L'\0';
            return true;
        }
        onHeap = ardune::platform::HeapText::Copy(taken);
        return static_cast<bool>(onHeap);
    }
    const wchar_t* Get() const noexcept { return onHeap ? onHeap.Get() : room; }
    // The room itself, for a text read straight into it.
    wchar_t* Room() noexcept { return room; }

    static constexpr std::size_t kRoom = ARDUNE_DEVICE_NAME_CAPACITY;

  private:
    wchar_t room[kRoom] = {};
    ardune::platform::HeapText onHeap;
};

const wchar_t* TextOf(const ardune::platform::PropertyValue& value) {
    return value.Text();
}

const wchar_t* TextOf(const ardune::platform::TaskText& text) {
    return text.Get();
}

// Runs read(Holder&) into a holder of the platform's text and, after a 1, copies the text into
// `copy`; the platform's text goes back before this returns, so that the host's place is written
// only once nothing of the platform's is held: a host that catches a fault on a bad place leaves
// nothing behind.
template <class Holder, class Read>
int ReadText(TextCopy& copy, Read read) {
    Holder held;
    const int result = read(held);
    if (result != 0 && !copy.Take(TextOf(held))) {
        return Failed(ardune::kNoMemory);
    }
    return result;
}

// Copies a text with its NUL to the host's place, after a 1 only.
int DeliverText(int result, ARDUNE_WCHAR* place, const TextCopy& copy) {
    if (result != 0) {
        const wchar_t* const text = copy.Get();
        std::copy(text, text + std::wcslen(text) + 1, place);
    }
    return result;
}

// A device's id as the host gave it. Its length is read here, before the call is counted
// anywhere: a host that passed a bad pointer and catches the fault finds the library as it was.
ardune::platform::KeyedText IdOf(const ARDUNE_WCHAR* id) {
    return ardune::platform::KeyedText(std::wstring_view(id));
}

// Runs operation(VolumeControl&) on the controller of the device of that id; made when the
// platform knows the id.
template <class Operation>
int OnDevice(const ARDUNE_WCHAR* id, Operation operation) {
    if (id == nullptr) {
        return NullPlace();
    }
    return Module().WithDevice(IdOf(id), ModuleState::DeviceUse::Present, operation,
                               [] { return Failed(ardune::kNoDevice); });
}

// ReadInto for a device by id.
template <class Value, class Place, class Read>
int ReadFromDevice(const ARDUNE_WCHAR* id, Place* place, Read read) {
    if (id == nullptr || place == nullptr) {
        return NullPlace();
    }
    Value value{};
    const int result = OnDevice(id, [&value, &read](VolumeControl& c) { return read(c, &value); });
    return Deliver(result, place, value);
}

EDataFlow FlowOf(int microphone) {
    return microphone != 0 ? eCapture : eRender;
}

// Runs read(controller, &value) on the output's controller (microphone 0) or the microphone's
// into a value of the library's own, and copies that to the host's place after a 1.
template <class Value, class Place, class Read>
int ReadInto(int microphone, Place* place, Read read) {
    if (place == nullptr) {
        return NullPlace();
    }
    Value value{};
    const auto into = [&value, &read](VolumeControl& c) { return read(c, &value); };
    const int result =
        microphone != 0 ? Module().WithMicrophone(into) : Module().WithController(into);
    return Deliver(result, place, value);
}

int MuteOf(int microphone, int* mute) {
    return ReadInto<BOOL>(microphone, mute,
                          [](VolumeControl& c, BOOL* state) { return c.GetMuteState(state); });
}

int LevelOf(int microphone, unsigned int* level) {
    return ReadInto<UINT>(microphone, level,
                          [](VolumeControl& c, UINT* read) { return c.GetVolumeLevel(read); });
}

}  // namespace

extern "C" {

ARDUNE_API int ARDUNE_CALL Ardune_Init(void) {
    return Module().Initialise(nullptr);
}

ARDUNE_API int ARDUNE_CALL Ardune_InitEx(void* targetWindow, unsigned int defaultDeviceMessage,
                                         unsigned int reservedMessage) {
    const NotifyTarget target{AsWindow(targetWindow), defaultDeviceMessage, reservedMessage};
    return Module().Initialise(&target);
}

ARDUNE_API void ARDUNE_CALL Ardune_DeInit(void) {
    Module().TearDown();
    Succeeded();
}

ARDUNE_API int ARDUNE_CALL Ardune_GetMute(int* mute) {
    return MuteOf(0, mute);
}

ARDUNE_API int ARDUNE_CALL Ardune_SetMute(int mute) {
    return Module().WithController([mute](VolumeControl& c) { return c.SetMuteState(mute); });
}

ARDUNE_API int ARDUNE_CALL Ardune_GetVolumeLevel(unsigned int* level) {
    return LevelOf(0, level);
}

ARDUNE_API int ARDUNE_CALL Ardune_SetVolumeLevel(unsigned int level) {
    if (level > kHighestLevel) {
        return LevelTooHigh();
    }
    return Module().WithController([level](VolumeControl& c) { return c.SetVolumeLevel(level); });
}

ARDUNE_API int ARDUNE_CALL Ardune_VolumeLevelStepUp(void) {
    return Module().WithController([](VolumeControl& c) { return c.VolumeLevelStepUp(); });
}

ARDUNE_API int ARDUNE_CALL Ardune_VolumeLevelStepDown(void) {
    return Module().WithController([](VolumeControl& c) { return c.VolumeLevelStepDown(); });
}

ARDUNE_API int ARDUNE_CALL Ardune_Register(void* window, unsigned int messageId) {
    return Module().WithController(
        [&](VolumeControl& c) { return c.AddRegistration(AsWindow(window), messageId); });
}

ARDUNE_API int ARDUNE_CALL Ardune_Unregister(void* window, unsigned int messageId) {
    return Module().WithController(
        [&](VolumeControl& c) { return c.RemoveRegistrations(AsWindow(window), messageId); });
}

ARDUNE_API int ARDUNE_CALL Ardune_DeviceChanged(void) {
    return Succeeded();
}

ARDUNE_API int ARDUNE_CALL Ardune_OnDefaultDeviceChanged(void) {
    return Module().WithController(
        [](VolumeControl& c) { return c.CompleteDefaultDeviceChange(); });
}

ARDUNE_API int ARDUNE_CALL Ardune_OnDeviceRemoved(void) {
    return Module().WithController([](VolumeControl& c) { return c.HandleDeviceRemoved(); });
}

// --- The microphone ----------------------------------------------------------------------------

ARDUNE_API int ARDUNE_CALL Ardune_GetMicrophoneMute(int* mute) {
    return MuteOf(1, mute);
}

ARDUNE_API int ARDUNE_CALL Ardune_SetMicrophoneMute(int mute) {
    return Module().WithMicrophone([mute](VolumeControl& c) { return c.SetMuteState(mute); });
}

ARDUNE_API int ARDUNE_CALL Ardune_GetMicrophoneVolumeLevel(unsigned int* level) {
    return LevelOf(1, level);
}

ARDUNE_API int ARDUNE_CALL Ardune_SetMicrophoneVolumeLevel(unsigned int level) {
    if (level > kHighestLevel) {
        return LevelTooHigh();
    }
    return Module().WithMicrophone([level](VolumeControl& c) { return c.SetVolumeLevel(level); });
}

ARDUNE_API int ARDUNE_CALL Ardune_RegisterMicrophone(void* window, unsigned int messageId) {
    return Module().WithMicrophone(
        [&](VolumeControl& c) { return c.AddRegistration(AsWindow(window), messageId); });
}

ARDUNE_API int ARDUNE_CALL Ardune_UnregisterMicrophone(void* window, unsigned int messageId) {
    return Module().WithMicrophone(
        [&](VolumeControl& c) { return c.RemoveRegistrations(AsWindow(window), messageId); });
}

// --- Names, reasons and the version -------------------------------------------------------------

ARDUNE_API int ARDUNE_CALL Ardune_GetDeviceName(int microphone, ARDUNE_WCHAR* name,
                                                unsigned int capacity) {
    if (name == nullptr) {
        return NullPlace();
    }
    TextCopy copy;
    const int result = ReadText<ardune::platform::PropertyValue>(copy, [&](auto& read) {
        const auto named = [&read, capacity](VolumeControl& c) {
            return c.ReadDeviceName(read, capacity);
        };
        return microphone != 0 ? Module().WithMicrophone(named) : Module().WithController(named);
    });
    return DeliverText(result, name, copy);
}

// --- Every device, by its id -------------------------------------------------------------------

ARDUNE_API int ARDUNE_CALL Ardune_GetDefaultDeviceId(int microphone, ARDUNE_WCHAR* id,
                                                     unsigned int capacity) {
    if (id == nullptr) {
        return NullPlace();
    }
    TextCopy copy;
    const int result = ReadText<ardune::platform::TaskText>(copy, [&](auto& read) {
        const auto named = [&read, capacity](VolumeControl& c) {
            return c.ReadDeviceId(read, capacity);
        };
        return microphone != 0 ? Module().WithMicrophone(named) : Module().WithController(named);
    });
    return DeliverText(result, id, copy);
}

ARDUNE_API int ARDUNE_CALL Ardune_GetDeviceMute(const ARDUNE_WCHAR* id, int* mute) {
    return ReadFromDevice<BOOL>(
        id, mute, [](VolumeControl& c, BOOL* state) { return c.GetMuteState(state); });
}

ARDUNE_API int ARDUNE_CALL Ardune_GetDeviceNameById(const ARDUNE_WCHAR* id, ARDUNE_WCHAR* name,
                                                    unsigned int capacity) {
    if (id == nullptr || name == nullptr) {
        return NullPlace();
    }
    TextCopy copy;
    const int result = ReadText<ardune::platform::PropertyValue>(copy, [&](auto& read) {
        return OnDevice(
            id, [&read, capacity](VolumeControl& c) { return c.ReadDeviceName(read, capacity); });
    });
    return DeliverText(result, name, copy);
}

ARDUNE_API int ARDUNE_CALL Ardune_GetDeviceVolumeLevel(const ARDUNE_WCHAR* id,
                                                       unsigned int* level) {
    return ReadFromDevice<UINT>(
        id, level, [](VolumeControl& c, UINT* read) { return c.GetVolumeLevel(read); });
}

ARDUNE_API int ARDUNE_CALL Ardune_ListDevices(int microphone, ARDUNE_WCHAR* ids,
                                              unsigned int capacity, unsigned int* needed) {
    if (needed == nullptr || (ids == nullptr && capacity != 0)) {
        return NullPlace();
    }
    ardune::DeviceIdList list;
    const int result = Module().WithController([&list, microphone](VolumeControl& c) {
        const ardune::platform::ComPtr<IMMDeviceEnumerator> enumerator = c.Enumerator();
        return enumerator ? ardune::ListActiveDevices(*enumerator, FlowOf(microphone), list)
                          : Failed(ardune::kNoDevice);
    });
    if (result == 0) {
        return 0;
    }
    *needed = static_cast<unsigned int>(list.Length());
    if (list.Length() > capacity) {
        return Failed(ardune::kBufferTooSmall);
    }
    std::copy(list.Text(), list.Text() + list.Length(), ids);
    return result;
}

ARDUNE_API int ARDUNE_CALL Ardune_RegisterDevice(const ARDUNE_WCHAR* id, void* window,
                                                 unsigned int message) {
    if (id == nullptr) {
        return NullPlace();
    }
    return Module().WithDevice(
        IdOf(id), ModuleState::DeviceUse::EvenIfAbsent,
        [&](VolumeControl& c) { return c.AddRegistration(AsWindow(window), message); },
        [] { return Failed(ardune::kNoMemory); });
}

ARDUNE_API int ARDUNE_CALL Ardune_RegisterDeviceChanges(void* window, unsigned int message) {
    return Module().WithDeviceSet([&](DeviceSet& set, VolumeControl& output) {
        // The sides of the devices that may be gone by the time a report names them. A platform
        // that will not list them leaves them to be learnt from the reports; no memory for them
        // refuses the registration.
        const auto enumerator = output.Enumerator();
        if (enumerator && !ardune::LearnEverySide(*enumerator, set.Changes())) {
            return Failed(ardune::kNoMemory);
        }
        return set.Changes().Add(AsWindow(window), message) ? Succeeded()
                                                            : Failed(ardune::kNoMemory);
    });
}

ARDUNE_API int ARDUNE_CALL Ardune_SetDeviceMute(const ARDUNE_WCHAR* id, int mute) {
    return OnDevice(id, [mute](VolumeControl& c) { return c.SetMuteState(mute); });
}

ARDUNE_API int ARDUNE_CALL Ardune_SetDeviceVolumeLevel(const ARDUNE_WCHAR* id, unsigned int level) {
    if (id == nullptr) {
        return NullPlace();
    }
    if (level > kHighestLevel) {
        return LevelTooHigh();
    }
    return OnDevice(id, [level](VolumeControl& c) { return c.SetVolumeLevel(level); });
}

ARDUNE_API int ARDUNE_CALL Ardune_UnregisterDevice(const ARDUNE_WCHAR* id, void* window,
                                                   unsigned int message) {
    if (id == nullptr) {
        if (message != ARDUNE_ALL_MESSAGES) {
            return NullPlace();
        }
        return Module().WithDeviceSet([](DeviceSet& set, VolumeControl&) {
            set.ForEach([](VolumeControl& device) {
                const VolumeControl::HostCall use(device);
                device.RemoveRegistrations(nullptr, ARDUNE_ALL_MESSAGES);
            });
            return Succeeded();
        });
    }
    return Module().WithDevice(
        IdOf(id), ModuleState::DeviceUse::HeldOnly,
        [&](VolumeControl& c) { return c.RemoveRegistrations(AsWindow(window), message); },
        [] { return Succeeded(); });
}

ARDUNE_API int ARDUNE_CALL Ardune_UnregisterDeviceChanges(void* window, unsigned int message) {
    return Module().WithDeviceSet([&](DeviceSet& set, VolumeControl&) {
        set.Changes().Remove(AsWindow(window), message);
        return Succeeded();
    });
}

// --- Every application --------------------------------------------------------------------------

ARDUNE_API int ARDUNE_CALL Ardune_GetApplicationMute(unsigned int processId, int* mute) {
    if (mute == nullptr) {
        return NullPlace();
    }
    BOOL read = FALSE;
    const int result = Module().WithApplications(
        [&](ApplicationSet& set) { return set.Muted(static_cast<DWORD>(processId), read); });
    return Deliver(result, mute, read != FALSE ? 1 : 0);
}

ARDUNE_API int ARDUNE_CALL Ardune_GetApplicationName(unsigned int processId, ARDUNE_WCHAR* name,
                                                     unsigned int capacity) {
    if (name == nullptr) {
        return NullPlace();
    }
    TextCopy copy;
    const int result = Module().WithApplications([&](ApplicationSet& set) {
        if (set.Has(static_cast<DWORD>(processId)) == 0) {
            return 0;
        }
        return ardune::ReadProcessName(static_cast<DWORD>(processId), capacity, copy.Room(),
                                       TextCopy::kRoom);
    });
    return DeliverText(result, name, copy);
}

ARDUNE_API int ARDUNE_CALL Ardune_GetApplicationVolumeLevel(unsigned int processId,
                                                            unsigned int* level) {
    if (level == nullptr) {
        return NullPlace();
    }
    UINT read = 0;
    const int result = Module().WithApplications(
        [&](ApplicationSet& set) { return set.Level(static_cast<DWORD>(processId), read); });
    return Deliver(result, level, read);
}

ARDUNE_API int ARDUNE_CALL Ardune_ListApplications(unsigned int* processIds, unsigned int capacity,
                                                   unsigned int* count) {
    if (count == nullptr || (processIds == nullptr && capacity != 0)) {
        return NullPlace();
    }
    ardune::ProcessIdList list;
    const int result = Module().WithApplications([&list](ApplicationSet& set) {
        const int listed = set.ForEachApplication([&list](DWORD id) { list.Append(id); });
        if (listed != 0 && !list.Complete()) {
            return Failed(ardune::kNoMemory);
        }
        return listed;
    });
    if (result == 0) {
        return 0;
    }
    *count = static_cast<unsigned int>(list.Count());
    if (list.Count() > capacity) {
        return Failed(ardune::kBufferTooSmall);
    }
    std::copy(list.Ids(), list.Ids() + list.Count(), processIds);
    return result;
}

ARDUNE_API int ARDUNE_CALL Ardune_RegisterApplications(void* window, unsigned int volumeMessage,
                                                       unsigned int listMessage) {
    return Module().WithApplications([&](ApplicationSet& set) {
        return set.AddRegistration(AsWindow(window), volumeMessage, listMessage)
                   ? Succeeded()
                   : Failed(ardune::kNoMemory);
    });
}

ARDUNE_API int ARDUNE_CALL Ardune_SetApplicationMute(unsigned int processId, int mute) {
    return Module().WithApplications([&](ApplicationSet& set) {
        return set.SetMuted(static_cast<DWORD>(processId), mute != 0 ? TRUE : FALSE);
    });
}

ARDUNE_API int ARDUNE_CALL Ardune_SetApplicationVolumeLevel(unsigned int processId,
                                                            unsigned int level) {
    if (level > kHighestLevel) {
        return LevelTooHigh();
    }
    return Module().WithApplications(
        [&](ApplicationSet& set) { return set.SetLevel(static_cast<DWORD>(processId), level); });
}

ARDUNE_API int ARDUNE_CALL Ardune_UnregisterApplications(void* window, unsigned int volumeMessage,
                                                         unsigned int listMessage) {
    return Module().WithApplications([&](ApplicationSet& set) {
        set.RemoveRegistrations(AsWindow(window), volumeMessage, listMessage);
        return Succeeded();
    });
}

ARDUNE_API int ARDUNE_CALL Ardune_GetLastResult(void) {
    return static_cast<int>(ardune::LastResult());
}

ARDUNE_API int ARDUNE_CALL Ardune_GetVersion(void) {
    Succeeded();
    return (ARDUNE_VERSION_MAJOR << 16) | (ARDUNE_VERSION_MINOR << 8) | ARDUNE_VERSION_PATCH;
}

}  // extern "C"
