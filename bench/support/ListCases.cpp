/*
 * Lists the outputs in two ways, through the library's export and by hand through the platform's
 * COM interfaces, in a world that ListWorld describes.
 */
#include "support/ListCases.h"

#include <cstddef>

namespace ardune::bench {

WorldOptions ListWorld(int outputs) {
    WorldOptions options;
    options.outputs = outputs;
    options.microphones = 2;
    return options;
}

int ListThroughLibrary() {
    // Each id and its NUL, and the list's closing NUL.
    constexpr std::size_t kIdLength = 55;
    // An id takes 56 characters with its NUL, so ten would need 10 * 56 + 1 = 561. Static, so no
    // call pays for setting it up.
    static wchar_t ids[kMostOutputs * (kIdLength + 1) + 1];
    unsigned int needed = 0;
    return Ardune_ListDevices(0, ids, sizeof(ids) / sizeof(ids[0]), &needed);
}

ListByHand::ListByHand() {
    // A failure leaves the enumerator empty, which operator bool tells; check it before listing.
    CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IMMDeviceEnumerator, enumerator.ReceiveVoid());
}

HRESULT ListByHand::operator()() const {
    IMMDeviceCollection* devices = nullptr;
    HRESULT result = enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &devices);
    if (FAILED(result)) {
        return result;
    }
    UINT count = 0;
    result = devices->GetCount(&count);
    // The first failure ends the loop and is returned, after the collection is released.
    for (UINT index = 0; SUCCEEDED(result) && index < count; ++index) {
        IMMDevice* device = nullptr;
        result = devices->Item(index, &device);
        if (SUCCEEDED(result)) {
            LPWSTR id = nullptr;
            result = device->GetId(&id);
            CoTaskMemFree(id);
            device->Release();
        }
    }
    devices->Release();
    return result;
}

void MakeRoomForLists(int lists, int outputs) {
    // Declared before the list, so that the enumerator comes from this world and is released
    // before it ends.
    const BenchWorld world(ListWorld(outputs));
    const ListByHand list;
    if (!list) {
        return;
    }
    for (int index = 0; index < lists; ++index) {
        list();
    }
}

}  // namespace ardune::bench
