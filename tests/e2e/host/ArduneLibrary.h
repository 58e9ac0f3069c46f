// The DLL as a host sees it: loaded with LoadLibrary, each export reached through GetProcAddress
// and called through a cdecl function pointer, with the stack pointer checked around every call.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace e2e {

// In the order of the export table, so that an export's ordinal is its index plus one.
enum class Export : unsigned {
    DeInit,
    DeviceChanged,
    GetMute,
    GetVolumeLevel,
    Init,
    InitEx,
    OnDefaultDeviceChanged,
    OnDeviceRemoved,
    Register,
    SetMute,
    SetVolumeLevel,
    Unregister,
    VolumeLevelStepDown,
    VolumeLevelStepUp,
    // The nine added later, ordinals 15 to 23, again in alphabetical order.
    GetDeviceName,
    GetLastResult,
    GetMicrophoneMute,
    GetMicrophoneVolumeLevel,
    GetVersion,
    RegisterMicrophone,
    SetMicrophoneMute,
    SetMicrophoneVolumeLevel,
    UnregisterMicrophone,
    // The eleven of every device by its id, ordinals 24 to 34, again in alphabetical order.
    GetDefaultDeviceId,
    GetDeviceMute,
    GetDeviceNameById,
    GetDeviceVolumeLevel,
    ListDevices,
    RegisterDevice,
    RegisterDeviceChanges,
    SetDeviceMute,
    SetDeviceVolumeLevel,
    UnregisterDevice,
    UnregisterDeviceChanges,
    // The eight of every application, ordinals 35 to 42, again in alphabetical order.
    GetApplicationMute,
    GetApplicationName,
    GetApplicationVolumeLevel,
    ListApplications,
    RegisterApplications,
    SetApplicationMute,
    SetApplicationVolumeLevel,
    UnregisterApplications,
};
// The first fourteen, which hosts have called by ordinal since the first release, the nine added
// after them and the eleven of every device: each later group of exports starts where the one
// before ended.
constexpr unsigned kFirstExportCount = 14;
constexpr unsigned kEarlierExportCount = 23;
constexpr unsigned kDeviceExportEnd = 34;
constexpr unsigned kExportCount = 42;

struct ExportInfo {
    const char* name;
    WORD ordinal;
    unsigned argumentCount;
};
const ExportInfo& InfoOf(Export which);

class ArduneLibrary {
  public:
    enum class Resolution { ByName, ByOrdinal };

    // Loads the DLL from the host's own folder and resolves every export by name and by ordinal;
    // a missing export or an ordinal that names another function is a failed check.
    explicit ArduneLibrary(const wchar_t* fileName = L"Ardune.dll");
    ~ArduneLibrary();
    ArduneLibrary(const ArduneLibrary&) = delete;
    ArduneLibrary& operator=(const ArduneLibrary&) = delete;

    bool Loaded() const { return module != nullptr; }
    HMODULE Module() const { return module; }
    // FreeLibrary now, as a host that is done with the DLL; the exports are not called again.
    void Unload();
    void CallThrough(Resolution resolution) { calls = resolution; }

    int Init();
    int InitEx(HWND targetWindow, UINT defaultDeviceMessage, UINT reservedMessage);
    void DeInit();
    int GetMute(int* mute);
    int SetMute(int mute);
    int GetVolumeLevel(unsigned* level);
    int SetVolumeLevel(unsigned level);
    int VolumeLevelStepUp();
    int VolumeLevelStepDown();
    int Register(HWND window, UINT messageId);
    int Unregister(HWND window, UINT messageId);
    int DeviceChanged();
    int OnDefaultDeviceChanged();
    int OnDeviceRemoved();
    int GetMicrophoneMute(int* mute);
    int SetMicrophoneMute(int mute);
    int GetMicrophoneVolumeLevel(unsigned* level);
    int SetMicrophoneVolumeLevel(unsigned level);
    int RegisterMicrophone(HWND window, UINT messageId);
    int UnregisterMicrophone(HWND window, UINT messageId);
    int GetDeviceName(int microphone, wchar_t* name, unsigned capacity);
    int GetLastResult();
    int GetVersion();
    int GetDefaultDeviceId(int microphone, wchar_t* id, unsigned capacity);
    int GetDeviceMute(const wchar_t* id, int* mute);
    int GetDeviceNameById(const wchar_t* id, wchar_t* name, unsigned capacity);
    int GetDeviceVolumeLevel(const wchar_t* id, unsigned* level);
    int ListDevices(int microphone, wchar_t* ids, unsigned capacity, unsigned* needed);
    int RegisterDevice(const wchar_t* id, HWND window, UINT message);
    int RegisterDeviceChanges(HWND window, UINT message);
    int SetDeviceMute(const wchar_t* id, int mute);
    int SetDeviceVolumeLevel(const wchar_t* id, unsigned level);
    int UnregisterDevice(const wchar_t* id, HWND window, UINT message);
    int UnregisterDeviceChanges(HWND window, UINT message);
    int GetApplicationMute(unsigned processId, int* mute);
    int GetApplicationName(unsigned processId, wchar_t* name, unsigned capacity);
    int GetApplicationVolumeLevel(unsigned processId, unsigned* level);
    int ListApplications(unsigned* processIds, unsigned capacity, unsigned* count);
    int RegisterApplications(HWND window, UINT volumeMessage, UINT listMessage);
    int SetApplicationMute(unsigned processId, int mute);
    int SetApplicationVolumeLevel(unsigned processId, unsigned level);
    int UnregisterApplications(HWND window, UINT volumeMessage, UINT listMessage);

  private:
    int Call(Export which, std::uintptr_t first = 0, std::uintptr_t second = 0,
             std::uintptr_t third = 0, std::uintptr_t fourth = 0);
    void Resolve();

    HMODULE module = nullptr;
    Resolution calls = Resolution::ByName;
    const void* byName[kExportCount] = {};
    const void* byOrdinal[kExportCount] = {};
};

}  // namespace e2e
