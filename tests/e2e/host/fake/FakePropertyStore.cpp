/*
 * Serves one property, the friendly name, and answers an empty value for other keys. Rename and
 * GetValue share a mutex, so a reader gets the old name or the new one whole.
 */
#include "FakePropertyStore.h"

#include "HandedOutTexts.h"

namespace e2e {

namespace {

// Both parts have to match, since a property id such as 14 is unique only within its format id.
bool IsFriendlyName(REFPROPERTYKEY key) {
    return key.pid == kFriendlyNameKey.pid && IsEqualGUID(key.fmtid, kFriendlyNameKey.fmtid);
}

}  // namespace

FakePropertyStore::FakePropertyStore(const std::string& deviceName, std::wstring shownName)
    : CountedObject<IPropertyStore>("property store of the " + deviceName),
      friendlyName(std::move(shownName)) {}

void FakePropertyStore::Rename(std::wstring newName) {
    std::lock_guard<std::mutex> hold(lock);
    friendlyName = std::move(newName);
}

HRESULT FakePropertyStore::GetCount(DWORD* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = 1;
    return S_OK;
}

HRESULT FakePropertyStore::GetAt(DWORD index, PROPERTYKEY* key) {
    if (key == nullptr) {
        return E_POINTER;
    }
    if (index != 0) {
        return E_INVALIDARG;
    }
    *key = kFriendlyNameKey;
    return S_OK;
}

HRESULT FakePropertyStore::GetValue(REFPROPERTYKEY key, PROPVARIANT* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    // Initialised before anything can fail, and typed only once the text exists: after
    // E_OUTOFMEMORY the caller holds VT_EMPTY, which PropVariantClear accepts.
    PropVariantInit(value);
    if (!IsFriendlyName(key)) {
        return S_OK;  // an empty value (VT_EMPTY), as for any property the device does not have
    }
    std::lock_guard<std::mutex> hold(lock);
    LPWSTR const text = HandOutText(friendlyName);
    if (text == nullptr) {
        return E_OUTOFMEMORY;
    }
    value->vt = VT_LPWSTR;
    value->pwszVal = text;
    return S_OK;
}

}  // namespace e2e
