// PropertyValue: a property value of the platform's, given back (PropVariantClear) whatever it
// holds when the holder goes.
#pragma once

#include "platform/Platform.h"

namespace ardune::platform {

class PropertyValue {
  public:
    PropertyValue() { PropVariantInit(&value); }
    ~PropertyValue() { PropVariantClear(&value); }
    PROPVARIANT* Receive() { return &value; }
    const PROPVARIANT& Get() const { return value; }
    // The text it holds, or null when it holds none.
    const wchar_t* Text() const { return value.vt == VT_LPWSTR ? value.pwszVal : nullptr; }
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;

  private:
    PROPVARIANT value;
};

}  // namespace ardune::platform
