// ComInitialization: COM initialised on the calling thread for the holder's lifetime. The
// constructor calls CoInitialize; the destructor balances it with CoUninitialize only when that
// call succeeded (S_OK or S_FALSE), so every way out of the scope, a raise included, balances it.
#pragma once

#include "platform/Platform.h"

namespace ardune::platform {

class ComInitialization {
  public:
    ComInitialization() : initialised(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComInitialization() {
        if (initialised) {
            CoUninitialize();
        }
    }
    ComInitialization(const ComInitialization&) = delete;
    ComInitialization& operator=(const ComInitialization&) = delete;

  private:
    const bool initialised;
};

}  // namespace ardune::platform
