// A device's property store: it answers the friendly name, as Windows keeps it for the device
// (PKEY_Device_FriendlyName), in a text that the caller frees with PropVariantClear.
#pragma once

#include <windows.h>

#include <propsys.h>

#include <string>

#include "CountedObject.h"

namespace e2e {

class FakePropertyStore : public CountedObject<IPropertyStore> {
  public:
    FakePropertyStore(const std::string& deviceName, std::wstring friendlyName);

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override;
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override {
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return STG_E_ACCESSDENIED; }

  private:
    const std::wstring friendlyName;
};

}  // namespace e2e
