// A message-only window: invisible, never enumerated, there only to receive posted messages on
// the thread that created it. Destroyed with the object.
#pragma once

#include "WindowsHeaders.h"

namespace ardune_tool {

class MessageWindow {
  public:
    MessageWindow();
    ~MessageWindow();

    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Null when the window could not be created.
    HWND handle() const { return handle_; }

  private:
    ATOM windowClass_;
    HWND handle_;
};

}  // namespace ardune_tool
