// BenchWorld: a fresh, quiet simulated world for one benchmark. The simulation is reset and made
// quiet (no call log, no kept messages), active render devices are added, the first the default in
// every role, and the library is initialised on it; the destructor tears the library down again.
// With the microphone measured, a capture device is the default in every role too, and the library
// has taken it; with a device by id measured, the library holds several devices by their ids.
#pragma once

#include "Ardune.h"
#include "platform/Platform.h"
#include "platform/sim/Simulation.h"

namespace ardune::bench {

// Device ids of the shape that the platform gives them: every render id begins with the same 17
// characters, "{0.0.0.00000000}.", every capture id with "{0.0.1.00000000}.", and each is 55
// long, so that a comparison of two ids reads past their common start as it would on Windows.
inline constexpr const wchar_t* kOutputIds[] = {
    L"{0.0.0.00000000}.{5a674b8b-3e6f-44a9-bb0b-b62513948176}",
    L"{0.0.0.00000000}.{dbc28613-fa27-46ea-b78a-8a330c2cc83f}",
    L"{0.0.0.00000000}.{7ad6f208-9fc9-403a-8e1a-139977e6ca87}",
    L"{0.0.0.00000000}.{c197ce69-2019-4c7f-91bd-cdae0e7e4a8a}",
    L"{0.0.0.00000000}.{28954bd1-1379-46c3-8d49-65ca042976ab}",
    L"{0.0.0.00000000}.{ce7d780b-6e31-4c00-bcb4-477dc4fe3356}",
    L"{0.0.0.00000000}.{5d795b9b-9c83-4238-bdc8-cbce0fad4817}",
    L"{0.0.0.00000000}.{66c95b7b-21a2-47a3-b2f4-fe296bc5b11e}",
    L"{0.0.0.00000000}.{ba595850-9b3f-495c-b846-2c11b12e2978}",
    L"{0.0.0.00000000}.{7d9049fd-b494-433c-b293-b9cf8dabbb1f}",
};
inline constexpr const wchar_t* kMicrophoneIds[] = {
    L"{0.0.1.00000000}.{010e304e-a34f-4474-8303-939681fc5626}",
    L"{0.0.1.00000000}.{73920681-dc12-4bdf-b63b-4b5845cb3805}",
    L"{0.0.1.00000000}.{d66638cf-8fae-4974-8627-37a821e02c40}",
};
inline constexpr int kMostOutputs = sizeof(kOutputIds) / sizeof(kOutputIds[0]);
inline constexpr int kMostMicrophones = sizeof(kMicrophoneIds) / sizeof(kMicrophoneIds[0]);

// The device that the library starts on, and the one a default-device switch moves it to.
inline constexpr const wchar_t* kFirstDevice = kOutputIds[0];
inline constexpr const wchar_t* kSecondDevice = kOutputIds[1];
inline constexpr const wchar_t* kMicrophoneDevice = kMicrophoneIds[0];

// In a world that measures a device by id: the device measured, an output that is not the
// default, and the others that the library holds by their ids besides it.
inline constexpr const wchar_t* kHeldDevice = kOutputIds[2];
inline constexpr const wchar_t* kOtherHeldDevices[] = {kOutputIds[3], kOutputIds[4],
                                                       kMicrophoneIds[1], kMicrophoneIds[2]};

// Whose volume control LibraryVolumeControl is.
enum class Measured {
    Output,
    // A default capture device, taken by the library.
    Microphone,
    // kHeldDevice, held by its id among the others; the library's set of devices puts the latest
    // first and a lookup walks it from there, so kHeldDevice is taken first and a lookup of it
    // passes every other one.
    DeviceById,
};

struct WorldOptions {
    sim::Delivery delivery = sim::Delivery::Inline;
    // How many render devices there are, the first ones of kOutputIds; the first is the default
    // output. Benchmarks that switch the default need two; a device by id needs five.
    int outputs = 1;
    // When not 0, the library is initialised with a window that receives this message on every
    // default-device change.
    UINT defaultDeviceMessage = 0;
    // How many capture devices there are, the first ones of kMicrophoneIds; with the microphone
    // measured, the first is the default in every role. A device by id needs three.
    int microphones = 0;
    Measured measured = Measured::Output;
};

// The options of a world that measures a device by id, with every device that it needs.
WorldOptions DeviceByIdWorld(sim::Delivery delivery = sim::Delivery::Inline);

class BenchWorld {
  public:
    explicit BenchWorld(const WorldOptions& options = {});
    ~BenchWorld();
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;

    // Whether the library initialised and holds a volume control for what is measured.
    bool Ready() const { return ready_; }
    // The volume control that the library holds for what the options measure (the simulation
    // owns it).
    IAudioEndpointVolume& LibraryVolumeControl() const { return *control_; }

  private:
    // Has the library take the measured device, and then the others, by their ids: 1 when it
    // took them all.
    static int HoldDevicesById(IAudioEndpointVolume*& measured);

    bool ready_ = false;
    IAudioEndpointVolume* control_ = nullptr;
};

}  // namespace ardune::bench
