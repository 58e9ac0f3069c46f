/*
 * Looks up render devices through an enumerator made afresh for each query, and writes or deletes
 * the registry value that names the default output. The queries return ids as plain strings, so no
 * COM object outlives the call that obtained it. A failed query shows as an empty list or an empty
 * string. AnotherRenderDevice combines the two queries to find a device to switch to.
 */
#include "WineAudio.h"

#include <windows.h>

#include <mmdeviceapi.h>

namespace e2e {

namespace {

constexpr wchar_t kDriverKey[] = L"Software\\Wine\\Drivers\\winepulse.drv";
constexpr wchar_t kDefaultOutput[] = L"DefaultOutput";

IMMDeviceEnumerator* CreateEnumerator() {
    IMMDeviceEnumerator* enumerator = nullptr;
    CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                     __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator));
    return enumerator;
}

// GetId hands over a string allocated by COM, so it is copied first and then freed with
// CoTaskMemFree. When GetId fails the id stays empty.
std::wstring IdOf(IMMDevice* device) {
    std::wstring id;
    LPWSTR text = nullptr;
    if (SUCCEEDED(device->GetId(&text))) {
        id = text;
        CoTaskMemFree(text);
    }
    return id;
}

}  // namespace

std::vector<std::wstring> ActiveRenderDeviceIds() {
    std::vector<std::wstring> ids;
    IMMDeviceEnumerator* enumerator = CreateEnumerator();
    if (enumerator == nullptr) {
        return ids;
    }
    IMMDeviceCollection* devices = nullptr;
    UINT count = 0;
    if (SUCCEEDED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &devices)) &&
        SUCCEEDED(devices->GetCount(&count))) {
        for (UINT index = 0; index < count; ++index) {
            IMMDevice* device = nullptr;
            if (SUCCEEDED(devices->Item(index, &device))) {
                ids.push_back(IdOf(device));
                device->Release();
            }
        }
    }
    // Released apart from the loop, since the collection may exist although GetCount failed.
    if (devices != nullptr) {
        devices->Release();
    }
    enumerator->Release();
    return ids;
}

std::wstring DefaultRenderDeviceId() {
    std::wstring id;
    IMMDeviceEnumerator* enumerator = CreateEnumerator();
    if (enumerator == nullptr) {
        return id;
    }
    IMMDevice* device = nullptr;
    if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, &device))) {
        id = IdOf(device);
        device->Release();
    }
    enumerator->Release();
    return id;
}

std::wstring AnotherRenderDevice() {
    const std::wstring current = DefaultRenderDeviceId();
    for (const std::wstring& id : ActiveRenderDeviceIds()) {
        if (id != current) {
            return id;
        }
    }
    return std::wstring();
}

bool SetWineDefaultOutput(const std::wstring& deviceId) {
    // The size of a REG_SZ value is in bytes and takes in the terminating NUL: an id of 55
    // characters gives (55 + 1) * 2 = 112.
    const DWORD bytes = static_cast<DWORD>((deviceId.size() + 1) * sizeof(wchar_t));
    return RegSetKeyValueW(HKEY_CURRENT_USER, kDriverKey, kDefaultOutput, REG_SZ, deviceId.c_str(),
                           bytes) == ERROR_SUCCESS;
}

void ClearWineDefaultOutput() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kDriverKey, kDefaultOutput);
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (wchar_t character : text) {
        // ASCII passes unchanged and any other code unit becomes '?', so a surrogate pair gives
        // two.
        narrow.push_back(character < 128 ? static_cast<char>(character) : '?');
    }
    return narrow;
}

}  // namespace e2e
