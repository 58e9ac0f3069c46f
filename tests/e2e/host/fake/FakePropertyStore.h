// A device's property store: it answers the friendly name, as Windows keeps it for the device
// (PKEY_Device_FriendlyName), in a text that the caller frees with PropVariantClear. The name can
// change while others read it (a user renames the device).
#pragma once

#include <windows.h>

#include <propsys.h>

#include <mutex>
#include <string>

#include "CountedObject.h"

namespace e2e {

// PKEY_Device_FriendlyName, spelt out: the name that Windows shows for an endpoint.
inline constexpr PROPERTYKEY kFriendlyNameKey = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

class FakePropertyStore : public CountedObject<IPropertyStore> {
  public:
    FakePropertyStore(const std::string& deviceName, std::wstring friendlyName);

    void Rename(std::wstring newName);

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override;
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override {
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return STG_E_ACCESSDENIED; }

  private:
    std::mutex lock;
    std::wstring friendlyName;
};

}  // namespace e2e
