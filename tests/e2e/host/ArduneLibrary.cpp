/*
 * Loads the DLL under test and turns each typed wrapper method into a call of one of its exports.
 * Resolution happens once, at construction: the static table supplies a name and an ordinal per
 * export, and the two addresses found go into parallel arrays indexed by the Export value. A
 * wrapper converts its arguments to machine words and hands them to Call, which picks an address
 * by the current resolution mode, makes the call through CallCdecl and checks the stack pointer.
 * Unloading clears both arrays, so later calls return -1 instead of jumping into freed code.
 */
#include "ArduneLibrary.h"

#include "Check.h"
#include "CheckedCall.h"

namespace e2e {

namespace {

// Rows must stand in the order of the Export enumerators, since InfoOf, Resolve and Call index by
// the enumerator's value: Export::Init is 4 and finds ordinal 5. A row too many fails to compile,
// but a row too few leaves a zeroed entry with a null name. The last number is the argument count
// given to CallCdecl, so it must match what the wrapper passes.
constexpr ExportInfo kExports[kExportCount] = {
    {"Ardune_DeInit", 1, 0},
    {"Ardune_DeviceChanged", 2, 0},
    {"Ardune_GetMute", 3, 1},
    {"Ardune_GetVolumeLevel", 4, 1},
    {"Ardune_Init", 5, 0},
    {"Ardune_InitEx", 6, 3},
    {"Ardune_OnDefaultDeviceChanged", 7, 0},
    {"Ardune_OnDeviceRemoved", 8, 0},
    {"Ardune_Register", 9, 2},
    {"Ardune_SetMute", 10, 1},
    {"Ardune_SetVolumeLevel", 11, 1},
    {"Ardune_Unregister", 12, 2},
    {"Ardune_VolumeLevelStepDown", 13, 0},
    {"Ardune_VolumeLevelStepUp", 14, 0},
    {"Ardune_GetDeviceName", 15, 3},
    {"Ardune_GetLastResult", 16, 0},
    {"Ardune_GetMicrophoneMute", 17, 1},
    {"Ardune_GetMicrophoneVolumeLevel", 18, 1},
    {"Ardune_GetVersion", 19, 0},
    {"Ardune_RegisterMicrophone", 20, 2},
    {"Ardune_SetMicrophoneMute", 21, 1},
    {"Ardune_SetMicrophoneVolumeLevel", 22, 1},
    {"Ardune_UnregisterMicrophone", 23, 2},
    {"Ardune_GetDefaultDeviceId", 24, 3},
    {"Ardune_GetDeviceMute", 25, 2},
    {"Ardune_GetDeviceNameById", 26, 3},
    {"Ardune_GetDeviceVolumeLevel", 27, 2},
    {"Ardune_ListDevices", 28, 4},
    {"Ardune_RegisterDevice", 29, 3},
    {"Ardune_RegisterDeviceChanges", 30, 2},
    {"Ardune_SetDeviceMute", 31, 2},
    {"Ardune_SetDeviceVolumeLevel", 32, 2},
    {"Ardune_UnregisterDevice", 33, 3},
    {"Ardune_UnregisterDeviceChanges", 34, 2},
    {"Ardune_GetApplicationMute", 35, 2},
    {"Ardune_GetApplicationName", 36, 3},
    {"Ardune_GetApplicationVolumeLevel", 37, 2},
    {"Ardune_ListApplications", 38, 3},
    {"Ardune_RegisterApplications", 39, 3},
    {"Ardune_SetApplicationMute", 40, 2},
    {"Ardune_SetApplicationVolumeLevel", 41, 2},
    {"Ardune_UnregisterApplications", 42, 3},
};

// Keeps the full pointer width and the address as given, so a null or invalid pointer reaches the
// export unchanged. Window handles go through here too.
std::uintptr_t Word(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// An int argument as it travels: 32 bits, whatever the width of the word.
std::uintptr_t Flag(int value) {
    // Going through unsigned keeps the upper half of a 64-bit word zero: -1 becomes 0xFFFFFFFF,
    // where a direct cast would sign-extend it to all ones.
    return static_cast<std::uintptr_t>(static_cast<unsigned>(value));
}

// The second argument is either a real string or an ordinal packed by MAKEINTRESOURCEA;
// GetProcAddress tells them apart by the value and returns null when nothing matches.
const void* ExportAddress(HMODULE module, const char* nameOrOrdinal) {
    return reinterpret_cast<const void*>(GetProcAddress(module, nameOrOrdinal));
}

}  // namespace

// There is no range check, so the argument has to be a declared enumerator.
const ExportInfo& InfoOf(Export which) {
    return kExports[static_cast<unsigned>(which)];
}

// The address arrays are already null from their member initialisers when the body runs. If
// loading fails they stay so, Loaded() is false and every wrapper returns -1.
ArduneLibrary::ArduneLibrary(const wchar_t* fileName) : module(LoadLibraryW(fileName)) {
    if (Check(module != nullptr, "LoadLibrary of the DLL")) {
        Resolve();
    }
}

// Harmless after an explicit Unload, which leaves the module null and so prevents a second
// FreeLibrary.
ArduneLibrary::~ArduneLibrary() {
    Unload();
}

// Gives back the one reference taken by the constructor and does not call DeInit first; a host
// that wants the teardown must ask for it before this.
void ArduneLibrary::Unload() {
    if (module != nullptr) {
        FreeLibrary(module);
        module = nullptr;
    }
    // Done even when no module was loaded. Call tests these pointers, not the module, so a stale
    // address here would be called after the DLL is gone.
    for (unsigned index = 0; index < kExportCount; ++index) {
        byName[index] = nullptr;
        byOrdinal[index] = nullptr;
    }
}

void ArduneLibrary::Resolve() {
    for (unsigned index = 0; index < kExportCount; ++index) {
        const ExportInfo& info = kExports[index];
        byName[index] = ExportAddress(module, info.name);
        byOrdinal[index] = ExportAddress(module, MAKEINTRESOURCEA(info.ordinal));
        Check(byName[index] != nullptr, std::string("export by name: ") + info.name);
        // An export missing by ordinal alone fails here, as null differs from the address found by
        // name. If both lookups fail, the nulls are equal and only the check by name reports it.
        Check(byOrdinal[index] == byName[index],
              std::string("ordinal ") + std::to_string(info.ordinal) + " is " + info.name);
    }
}

int ArduneLibrary::Call(Export which, std::uintptr_t first, std::uintptr_t second,
                        std::uintptr_t third, std::uintptr_t fourth) {
    const unsigned index = static_cast<unsigned>(which);
    // Read on each call, so CallThrough can switch between names and ordinals at any time without
    // resolving again.
    const void* function = calls == Resolution::ByName ? byName[index] : byOrdinal[index];
    if (function == nullptr) {
        // No check is recorded here; the caller sees the failure only through the result.
        return -1;
    }
    // Always four words, with zeros from the default arguments in the unused places; the table's
    // count says how many belong to the export.
    const std::uintptr_t arguments[4] = {first, second, third, fourth};
    const CheckedResult result = CallCdecl(function, kExports[index].argumentCount, arguments);
    // Under cdecl the caller removes the arguments, so the stack pointer must come back unmoved. A
    // 32-bit export built as stdcall would pop its own: two arguments would shift it by 8 bytes.
    CheckEqual(result.stackMoved, 0, std::string("stack pointer after ") + kExports[index].name);
    return result.value;
}

int ArduneLibrary::Init() {
    return Call(Export::Init);
}

int ArduneLibrary::InitEx(HWND targetWindow, UINT defaultDeviceMessage, UINT reservedMessage) {
    return Call(Export::InitEx, Word(targetWindow), defaultDeviceMessage, reservedMessage);
}

void ArduneLibrary::DeInit() {
    // The result is dropped, but the stack check in Call still applies. The bad-place scenario
    // runs this on a second thread, which works because Call only reads the members; Unload must
    // not run meanwhile.
    Call(Export::DeInit);
}

int ArduneLibrary::GetMute(int* mute) {
    return Call(Export::GetMute, Word(mute));
}

int ArduneLibrary::SetMute(int mute) {
    return Call(Export::SetMute, static_cast<std::uintptr_t>(static_cast<unsigned>(mute)));
}

int ArduneLibrary::GetVolumeLevel(unsigned* level) {
    return Call(Export::GetVolumeLevel, Word(level));
}

int ArduneLibrary::SetVolumeLevel(unsigned level) {
    // An unsigned value widens with zeros by itself, so it needs no Flag. The level is not clamped
    // here, so out-of-range values reach the DLL.
    return Call(Export::SetVolumeLevel, level);
}

int ArduneLibrary::VolumeLevelStepUp() {
    return Call(Export::VolumeLevelStepUp);
}

int ArduneLibrary::VolumeLevelStepDown() {
    return Call(Export::VolumeLevelStepDown);
}

int ArduneLibrary::Register(HWND window, UINT messageId) {
    return Call(Export::Register, Word(window), messageId);
}

int ArduneLibrary::Unregister(HWND window, UINT messageId) {
    return Call(Export::Unregister, Word(window), messageId);
}

int ArduneLibrary::DeviceChanged() {
    return Call(Export::DeviceChanged);
}

int ArduneLibrary::OnDefaultDeviceChanged() {
    return Call(Export::OnDefaultDeviceChanged);
}

int ArduneLibrary::OnDeviceRemoved() {
    return Call(Export::OnDeviceRemoved);
}

int ArduneLibrary::GetMicrophoneMute(int* mute) {
    return Call(Export::GetMicrophoneMute, Word(mute));
}

int ArduneLibrary::SetMicrophoneMute(int mute) {
    return Call(Export::SetMicrophoneMute,
                static_cast<std::uintptr_t>(static_cast<unsigned>(mute)));
}

int ArduneLibrary::GetMicrophoneVolumeLevel(unsigned* level) {
    return Call(Export::GetMicrophoneVolumeLevel, Word(level));
}

int ArduneLibrary::SetMicrophoneVolumeLevel(unsigned level) {
    return Call(Export::SetMicrophoneVolumeLevel, level);
}

int ArduneLibrary::RegisterMicrophone(HWND window, UINT messageId) {
    return Call(Export::RegisterMicrophone, Word(window), messageId);
}

int ArduneLibrary::UnregisterMicrophone(HWND window, UINT messageId) {
    return Call(Export::UnregisterMicrophone, Word(window), messageId);
}

int ArduneLibrary::GetDeviceName(int microphone, wchar_t* name, unsigned capacity) {
    // The scenarios pass 0 for the output and 1 for the microphone.
    return Call(Export::GetDeviceName,
                static_cast<std::uintptr_t>(static_cast<unsigned>(microphone)), Word(name),
                capacity);
}

int ArduneLibrary::GetLastResult() {
    return Call(Export::GetLastResult);
}

int ArduneLibrary::GetVersion() {
    return Call(Export::GetVersion);
}

int ArduneLibrary::GetDefaultDeviceId(int microphone, wchar_t* id, unsigned capacity) {
    return Call(Export::GetDefaultDeviceId, Flag(microphone), Word(id), capacity);
}

int ArduneLibrary::GetDeviceMute(const wchar_t* id, int* mute) {
    return Call(Export::GetDeviceMute, Word(id), Word(mute));
}

int ArduneLibrary::GetDeviceNameById(const wchar_t* id, wchar_t* name, unsigned capacity) {
    return Call(Export::GetDeviceNameById, Word(id), Word(name), capacity);
}

int ArduneLibrary::GetDeviceVolumeLevel(const wchar_t* id, unsigned* level) {
    return Call(Export::GetDeviceVolumeLevel, Word(id), Word(level));
}

int ArduneLibrary::ListDevices(int microphone, wchar_t* ids, unsigned capacity, unsigned* needed) {
    // The only wrapper that fills all four words. Capacity counts wchar_t elements, not bytes: the
    // bad-place scenario passes 4096 for a wchar_t[4096].
    return Call(Export::ListDevices, Flag(microphone), Word(ids), capacity, Word(needed));
}

int ArduneLibrary::RegisterDevice(const wchar_t* id, HWND window, UINT message) {
    return Call(Export::RegisterDevice, Word(id), Word(window), message);
}

int ArduneLibrary::RegisterDeviceChanges(HWND window, UINT message) {
    return Call(Export::RegisterDeviceChanges, Word(window), message);
}

int ArduneLibrary::SetDeviceMute(const wchar_t* id, int mute) {
    return Call(Export::SetDeviceMute, Word(id), Flag(mute));
}

int ArduneLibrary::SetDeviceVolumeLevel(const wchar_t* id, unsigned level) {
    return Call(Export::SetDeviceVolumeLevel, Word(id), level);
}

int ArduneLibrary::UnregisterDevice(const wchar_t* id, HWND window, UINT message) {
    // The bad-place scenario passes a null id, a null window and ARDUNE_ALL_MESSAGES to drop every
    // device registration at once, so nulls must pass through untouched.
    return Call(Export::UnregisterDevice, Word(id), Word(window), message);
}

int ArduneLibrary::UnregisterDeviceChanges(HWND window, UINT message) {
    return Call(Export::UnregisterDeviceChanges, Word(window), message);
}

int ArduneLibrary::GetApplicationMute(unsigned processId, int* mute) {
    return Call(Export::GetApplicationMute, processId, Word(mute));
}

int ArduneLibrary::GetApplicationName(unsigned processId, wchar_t* name, unsigned capacity) {
    return Call(Export::GetApplicationName, processId, Word(name), capacity);
}

int ArduneLibrary::GetApplicationVolumeLevel(unsigned processId, unsigned* level) {
    return Call(Export::GetApplicationVolumeLevel, processId, Word(level));
}

int ArduneLibrary::ListApplications(unsigned* processIds, unsigned capacity, unsigned* count) {
    // Capacity is the number of ids the array can hold, as in the scenario that passes 4 for an
    // unsigned[4].
    return Call(Export::ListApplications, Word(processIds), capacity, Word(count));
}

int ArduneLibrary::RegisterApplications(HWND window, UINT volumeMessage, UINT listMessage) {
    // Both messages are plain UINTs, so swapping them would compile; volume comes before list,
    // here and in UnregisterApplications.
    return Call(Export::RegisterApplications, Word(window), volumeMessage, listMessage);
}

int ArduneLibrary::SetApplicationMute(unsigned processId, int mute) {
    return Call(Export::SetApplicationMute, processId, Flag(mute));
}

int ArduneLibrary::SetApplicationVolumeLevel(unsigned processId, unsigned level) {
    return Call(Export::SetApplicationVolumeLevel, processId, level);
}

int ArduneLibrary::UnregisterApplications(HWND window, UINT volumeMessage, UINT listMessage) {
    return Call(Export::UnregisterApplications, Word(window), volumeMessage, listMessage);
}

}  // namespace e2e
