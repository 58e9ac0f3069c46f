// WindowRegistration: one window that asked for a message, and with which message; the
// applications' registrations name a second message too (0 for the others).
#pragma once

#include "platform/Platform.h"

namespace ardune {

struct WindowRegistration {
    HWND window;
    UINT messageId;
    UINT secondMessageId = 0;

    bool operator==(const WindowRegistration& other) const {
        return window == other.window && messageId == other.messageId &&
               secondMessageId == other.secondMessageId;
    }
};

}  // namespace ardune
