// Turns Ctrl+C and Ctrl+Break into a message posted to a window, for as long as the object lives,
// so that the thread that owns the window ends its loop and tears down in order instead of being
// ended where it stands. One at a time: the console calls a plain function, which finds the
// window in a process-wide slot.
#pragma once

#include "WindowsHeaders.h"

namespace ardune_tool {

class ConsoleInterrupt {
  public:
    ConsoleInterrupt(HWND window, UINT stopMessage);
    ~ConsoleInterrupt();

    ConsoleInterrupt(const ConsoleInterrupt&) = delete;
    ConsoleInterrupt& operator=(const ConsoleInterrupt&) = delete;

  private:
    bool installed_;
};

}  // namespace ardune_tool
