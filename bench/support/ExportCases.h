// The volume exports, the output's and the microphone's, each beside the platform call that it
// makes, made directly on the volume control that the library holds for that side. The overhead
// benchmarks time both; the instruction counts count both.
#pragma once

#include <vector>

#include "platform/Platform.h"

namespace ardune::bench {

struct ExportCase {
    const char* name;
    // One call through the export.
    int (*throughLibrary)();
    // The same platform call, made directly.
    HRESULT (*direct)(IAudioEndpointVolume& control);
    // Puts the endpoint where the case wants it (a step at the end of the range moves nothing).
    void (*prepare)();
    // The microphone's export: the world has a capture device, and the direct call goes to the
    // microphone's volume control.
    bool microphone = false;
};

const std::vector<ExportCase>& ExportCases();

}  // namespace ardune::bench
