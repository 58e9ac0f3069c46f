// The window given to InitEx, answering the default-device message as a host does: from its
// window procedure, with OnDefaultDeviceChanged. It keeps each hand-off's result.
#pragma once

#include <vector>

#include "ArduneLibrary.h"
#include "HostWindow.h"
#include "Scenarios.h"

namespace e2e {

struct HandOffWindow {
    explicit HandOffWindow(ArduneLibrary& library)
        : window([this, &library](const ReceivedMessage& message) {
              if (message.id == kDefaultDeviceMessage) {
                  results.push_back(library.OnDefaultDeviceChanged());
              }
          }) {}

    // Written on the window's thread before the message is recorded; read after waiting for the
    // message, which orders the two.
    std::vector<int> results;
    HostWindow window;
};

}  // namespace e2e
