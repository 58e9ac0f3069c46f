// The list of the outputs' ids, through Ardune_ListDevices and as the platform calls that the same
// list needs, made by hand on an enumerator of the same simulation: EnumAudioEndpoints, GetCount,
// then Item, GetId, CoTaskMemFree and Release for each device, and the list's Release. The
// overhead benchmarks time both; the instruction counts count both.
#pragma once

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "support/BenchWorld.h"

namespace ardune::bench {

// The numbers of outputs that the list is measured with.
inline constexpr int kListSizes[] = {2, 5, 10};

// A world with that many outputs, and two microphones, which a list of the outputs leaves out.
WorldOptions ListWorld(int outputs);

// Ardune_ListDevices of the outputs into a place with room for them all: 1 when it listed.
int ListThroughLibrary();

// The platform calls of the same list, with no more work than they need.
class ListByHand {
  public:
    // Makes an enumerator of its own.
    ListByHand();

    explicit operator bool() const { return static_cast<bool>(enumerator); }
    HRESULT operator()() const;

  private:
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
};

// The simulation keeps every object that it hands out until it is reset, in one array, which
// keeps its room across resets: a list of n devices adds n + 1 to it. Lists `lists` times, n
// devices each, by hand, so that no measured list of at most n devices pays for the array's
// growth afterwards, which the platform has no counterpart of. Resets the simulation.
void MakeRoomForLists(int lists, int outputs);

}  // namespace ardune::bench
