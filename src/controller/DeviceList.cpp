#include "controller/DeviceList.h"

#include <algorithm>
#include <cstring>

#include "errors/LastResult.h"
#include "platform/ComPtr.h"
#include "platform/Heap.h"
#include "platform/TaskText.h"

namespace ardune {

using platform::ComPtr;

DeviceIdList::~DeviceIdList() {
    platform::FreeObjectMemory(text);
}

bool DeviceIdList::MakeRoom(std::size_t more) noexcept {
    // The closing NUL always has its place.
    const std::size_t wanted = used + more + 1;
    if (wanted <= capacity) {
        return true;
    }
    const std::size_t grown = std::max(wanted, capacity * 2 + 64);
    void* const memory =
        platform::AllocateObjectMemory(grown * sizeof(wchar_t), platform::ObjectKind::DeviceList);
    if (memory == nullptr) {
        return false;
    }
    auto* const larger = static_cast<wchar_t*>(memory);
    if (text != nullptr) {
        std::memcpy(larger, text, (used + 1) * sizeof(wchar_t));
    }
    platform::FreeObjectMemory(text);
    text = larger;
    capacity = grown;
    return true;
}

bool DeviceIdList::Append(std::wstring_view id) noexcept {
    if (!MakeRoom(id.size() + 1)) {
        return false;
    }
    id.copy(text + used, id.size());
    used += id.size();
    text[used++] = L'\0';
    text[used] = L'\0';
    return true;
}

namespace {

// Runs visit(IMMDevice&) on every device of the flow whose state is in the mask: S_OK, or the
// reason why the list could not be read or a visit answered.
template <class Visit>
HRESULT ForEachDevice(IMMDeviceEnumerator& enumerator, EDataFlow flow, DWORD states, Visit visit) {
    ComPtr<IMMDeviceCollection> devices;
    HRESULT result = enumerator.EnumAudioEndpoints(flow, states, devices.Receive());
    if (FAILED(result)) {
        return result;
    }
    if (!devices) {
        return E_UNEXPECTED;
    }
    UINT count = 0;
    result = devices->GetCount(&count);
    if (FAILED(result)) {
        return result;
    }
    for (UINT index = 0; index < count; ++index) {
        ComPtr<IMMDevice> device;
        result = devices->Item(index, device.Receive());
        if (FAILED(result)) {
            return result;
        }
        if (!device) {
            return E_UNEXPECTED;
        }
        result = visit(*device);
        if (FAILED(result)) {
            return result;
        }
    }
    return S_OK;
}

}  // namespace

int ListActiveDevices(IMMDeviceEnumerator& enumerator, EDataFlow flow, DeviceIdList& list) {
    const HRESULT result =
        ForEachDevice(enumerator, flow, DEVICE_STATE_ACTIVE, [&list](IMMDevice& device) {
            platform::TaskText id;
            const HRESULT read = device.GetId(id.Receive());
            if (FAILED(read)) {
                return read;
            }
            if (id.Get() == nullptr) {
                return E_UNEXPECTED;
            }
            return list.Append(id.Get()) ? S_OK : kNoMemory;
        });
    return FAILED(result) ? Failed(result) : Succeeded();
}

HRESULT FindDevice(IMMDeviceEnumerator& enumerator, LPCWSTR id) {
    ComPtr<IMMDevice> device;
    const HRESULT result = enumerator.GetDevice(id, device.Receive());
    return FAILED(result) ? result : S_OK;
}

void LearnEverySide(IMMDeviceEnumerator& enumerator, DeviceChanges& changes) {
    ForEachDevice(enumerator, eAll, DEVICE_STATEMASK_ALL, [&changes](IMMDevice& device) {
        platform::TaskText id;
        ComPtr<IMMEndpoint> endpoint;
        EDataFlow flow = eAll;
        if (FAILED(device.GetId(id.Receive())) || id.Get() == nullptr ||
            FAILED(device.QueryInterface(IID_IMMEndpoint, endpoint.ReceiveVoid())) || !endpoint ||
            FAILED(endpoint->GetDataFlow(&flow))) {
            // One device that would not tell does not keep the others from being learnt.
            return S_OK;
        }
        if (flow == eRender || flow == eCapture) {
            changes.Learn(id.Get(), flow == eCapture ? DeviceSide::Microphone : DeviceSide::Output);
        }
        return S_OK;
    });
}

}  // namespace ardune
