// BenchWorld: a fresh, quiet simulated world for one benchmark. The simulation is reset and made
// quiet (no call log, no kept messages), one active render device is the default in every role,
// and the library is initialised on it; the destructor tears the library down again. With the
// microphone, a capture device is the default in every role too, and the library has taken it.
#pragma once

#include "Ardune.h"
#include "platform/Platform.h"
#include "platform/sim/Simulation.h"

namespace ardune::bench {

// The device that the library starts on, and the one a default-device switch moves it to.
inline constexpr const wchar_t* kFirstDevice = L"render-1";
inline constexpr const wchar_t* kSecondDevice = L"render-2";
inline constexpr const wchar_t* kMicrophoneDevice = L"capture-1";

struct WorldOptions {
    sim::Delivery delivery = sim::Delivery::Inline;
    // A second render device, for benchmarks that switch the default.
    bool secondDevice = false;
    // When not 0, the library is initialised with a window that receives this message on every
    // default-device change.
    UINT defaultDeviceMessage = 0;
    // A default capture device, taken by the library: LibraryVolumeControl is then the
    // microphone's.
    bool microphone = false;
};

class BenchWorld {
  public:
    explicit BenchWorld(const WorldOptions& options = {});
    ~BenchWorld();
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;

    // Whether the library initialised and holds a volume control.
    bool Ready() const { return ready_; }
    // The volume control that the library holds for the output, or for the microphone when the
    // world has one (the simulation owns it).
    IAudioEndpointVolume& LibraryVolumeControl() const { return *control_; }

  private:
    bool ready_ = false;
    IAudioEndpointVolume* control_ = nullptr;
};

}  // namespace ardune::bench
