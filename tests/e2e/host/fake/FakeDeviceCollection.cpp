/*
 * Serves a fixed list of devices by index, in the order in which it was given.
 */
#include "FakeDeviceCollection.h"

namespace e2e {

FakeDeviceCollection::FakeDeviceCollection(std::string objectName, std::vector<FakeDevice*> found)
    : CountedObject<IMMDeviceCollection>(std::move(objectName)), devices(std::move(found)) {}

HRESULT FakeDeviceCollection::GetCount(UINT* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = static_cast<UINT>(devices.size());
    return S_OK;
}

HRESULT FakeDeviceCollection::Item(UINT index, IMMDevice** device) {
    if (device == nullptr) {
        return E_POINTER;
    }
    *device = nullptr;
    if (index >= devices.size()) {
        return E_INVALIDARG;
    }
    // The caller gets a reference of its own to release, which outlasts its hold on the
    // collection. With three devices, indexes 0 to 2 succeed and 3 gives E_INVALIDARG.
    devices[index]->AddRef();
    *device = devices[index];
    return S_OK;
}

}  // namespace e2e
