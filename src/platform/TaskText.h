// TaskText: a text that the platform allocated for the library (a device's id, from
// IMMDevice::GetId), given back with CoTaskMemFree when the holder goes.
#pragma once

#include "platform/Platform.h"

namespace ardune::platform {

class TaskText {
  public:
    TaskText() = default;
    ~TaskText() { CoTaskMemFree(text); }
    TaskText(const TaskText&) = delete;
    TaskText& operator=(const TaskText&) = delete;

    // The place for the platform call's out parameter; a text held before is given back first.
    LPWSTR* Receive() {
        CoTaskMemFree(text);
        text = nullptr;
        return &text;
    }
    const wchar_t* Get() const { return text; }

  private:
    LPWSTR text = nullptr;
};

}  // namespace ardune::platform
