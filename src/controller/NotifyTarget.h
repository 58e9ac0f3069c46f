// NotifyTarget: where the default-device message goes, as Ardune_InitEx received it.
#pragma once

#include "platform/Platform.h"

namespace ardune {

struct NotifyTarget {
    HWND targetWindow;
    UINT defaultDeviceMessage;
    UINT reservedMessage;  // accepted and kept for the record; it has no effect
};

}  // namespace ardune
