// The volume exports, each beside the platform call that it makes, made directly on the volume
// control that the library holds. The overhead benchmarks time both; the instruction counts
// count both.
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
};

const std::vector<ExportCase>& ExportCases();

}  // namespace ardune::bench
