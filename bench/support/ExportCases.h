// The volume exports, the output's, the microphone's and a device's by its id, each beside the
// platform call that it makes, made directly on the volume control that the library holds for that
// endpoint. The overhead benchmarks time both; the instruction counts count both.
#pragma once

#include <vector>

#include "platform/Platform.h"
#include "support/BenchWorld.h"

namespace ardune::bench {

struct ExportCase {
    const char* name;
    // One call through the export.
    int (*throughLibrary)();
    // The same platform call, made directly.
    HRESULT (*direct)(IAudioEndpointVolume& control);
    // Puts the endpoint where the case wants it (a step at the end of the range moves nothing).
    void (*prepare)();
    // Whose export it is: the direct call goes to that endpoint's volume control.
    Measured measured = Measured::Output;
};

const std::vector<ExportCase>& ExportCases();

// The world that a case runs in.
WorldOptions WorldOf(const ExportCase& exported);

}  // namespace ardune::bench
