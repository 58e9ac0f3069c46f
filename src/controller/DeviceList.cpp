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
    if (text != ownRoom) {
        platform::FreeObjectMemory(text);
    }
}

bool DeviceIdList::MakeRoom(std::size_t more) noexcept {
    // The closing NUL always has its place.
    const std::size_t wanted = used + more + 1;
    if (wanted <= capacity) {
        return true;
    }
    const std::size_t grown = std::max(wanted, capacity * 2);
    void* const memory =
        platform::AllocateObjectMemory(grown * sizeof(wchar_t), platform::ObjectKind::DeviceList);
    if (memory == nullptr) {
        return false;
    }
    auto* const larger = static_cast<wchar_t*>(memory);
    std::memcpy(larger, text, (used + 1) * sizeof(wchar_t));
    if (text != ownRoom) {
        platform::FreeObjectMemory(text);
    }
    text = larger;
    capacity = grown;
    return true;
}

bool DeviceIdList::Reserve(std::size_t characters) noexcept {
    return MakeRoom(characters > used ? characters - used : 0);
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

// The length of the ids that the platform makes, "{0.0.0.00000000}.{GUID}", for room made once.
constexpr std::size_t kUsualIdLength = 55;

// Runs counted(count) once the platform has said how many devices there are, then visit(IMMDevice&)
// on every device of the flow whose state is in the mask: S_OK, or the reason why the list could
// not be read or a visit answered.
template <class Counted, class Visit>
HRESULT ForEachDevice(IMMDeviceEnumerator& enumerator, EDataFlow flow, DWORD states,
                      Counted counted, Visit visit) {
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
    counted(count);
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
    // Room for the usual ids at once: the list then grows only for longer ones.
    const auto makeRoom = [&list](UINT count) { list.Reserve(count * (kUsualIdLength + 1)); };
    const HRESULT result =
        ForEachDevice(enumerator, flow, DEVICE_STATE_ACTIVE, makeRoom, [&list](IMMDevice& device) {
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

bool LearnEverySide(IMMDeviceEnumerator& enumerator, DeviceChanges& changes) {
    bool kept = true;
    ForEachDevice(
        enumerator, eAll, DEVICE_STATEMASK_ALL, [](UINT) {},
        [&changes, &kept](IMMDevice& device) {
            platform::TaskText id;
            ComPtr<IMMEndpoint> endpoint;
            EDataFlow flow = eAll;
            if (FAILED(device.GetId(id.Receive())) || id.Get() == nullptr ||
                FAILED(device.QueryInterface(IID_IMMEndpoint, endpoint.ReceiveVoid())) ||
                !endpoint || FAILED(endpoint->GetDataFlow(&flow))) {
                // One device that would not tell does not keep the others from being learnt.
                return S_OK;
            }
            if (flow == eRender || flow == eCapture) {
                kept = changes.Learn(id.Get(), flow == eCapture ? DeviceSide::Microphone
                                                                : DeviceSide::Output) &&
                       kept;
            }
            return S_OK;
        });
    return kept;
}

}  // namespace ardune
