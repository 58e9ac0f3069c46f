// WindowRegistration: one window that asked for the volume-change message, and with which message.
#pragma once

#include "platform/Platform.h"

namespace ardune {

struct WindowRegistration {
    HWND window;
    UINT messageId;

    bool operator==(const WindowRegistration& other) const {
        return window == other.window && messageId == other.messageId;
    }
};

}  // namespace ardune
