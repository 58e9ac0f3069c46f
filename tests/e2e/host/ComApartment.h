// COM on the host's thread for as long as a scenario runs: the first member of a scenario, so that
// every COM object the scenario holds is gone before COM is.
#pragma once

#include <objbase.h>

namespace e2e {

class ComApartment {
  public:
    ComApartment() : result(CoInitialize(nullptr)) {}
    ~ComApartment() {
        if (SUCCEEDED(result)) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    HRESULT result;
};

}  // namespace e2e
