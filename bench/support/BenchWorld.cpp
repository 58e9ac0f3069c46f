/*
 * Builds the simulated world in a fixed order: reset, devices and defaults, library
 * initialisation, then the calls that make the library take a microphone or devices by id. After
 * each step that takes the measured object, the latest volume control is read at once, because a
 * later one would replace it as the latest.
 */
#include "support/BenchWorld.h"

#include <algorithm>

namespace ardune::bench {

WorldOptions DeviceByIdWorld(sim::Delivery delivery) {
    WorldOptions options;
    options.delivery = delivery;
    // The held devices reach up to kOutputIds[4] and kMicrophoneIds[2], hence five outputs and
    // three microphones.
    options.outputs = 5;
    options.microphones = 3;
    options.measured = Measured::DeviceById;
    return options;
}

BenchWorld::BenchWorld(const WorldOptions& options) {
    sim::Simulation& sim = sim::Simulation::Instance();
    sim.Reset();
    sim.SetQuiet(true);
    sim.SetDelivery(options.delivery);
    sim.AddDefaultRenderDevice(kFirstDevice);
    // Index 0 was added above as the default; five outputs add indices 1 to 4, and a request
    // beyond the table stops at its end.
    for (int index = 1; index < std::min(options.outputs, kMostOutputs); ++index) {
        sim.AddDevice(kOutputIds[index], eRender);
    }
    const bool microphone = options.measured == Measured::Microphone;
    const int microphones = std::max(options.microphones, microphone ? 1 : 0);
    for (int index = 0; index < std::min(microphones, kMostMicrophones); ++index) {
        sim.AddDevice(kMicrophoneIds[index], eCapture);
    }
    if (microphone) {
        sim.SetDefaultForAllRoles(eCapture, kMicrophoneDevice);
    }
    int initialised = options.defaultDeviceMessage != 0
                          ? Ardune_InitEx(sim.CreateWindow(), options.defaultDeviceMessage, 0)
                          : Ardune_Init();
    control_ = sim.LatestVolumeControl();
    if (microphone) {
        // The first microphone call takes the microphone; its control is then the latest.
        int mute = 0;
        initialised &= Ardune_GetMicrophoneMute(&mute);
        control_ = sim.LatestVolumeControl();
    }
    if (options.measured == Measured::DeviceById) {
        initialised &= HoldDevicesById(control_);
    }
    ready_ = initialised == 1 && control_ != nullptr;
}

int BenchWorld::HoldDevicesById(IAudioEndpointVolume*& measured) {
    // The first call that names a device takes it; its control is then the latest.
    int mute = 0;
    int held = Ardune_GetDeviceMute(kHeldDevice, &mute);
    measured = sim::Simulation::Instance().LatestVolumeControl();
    for (const wchar_t* other : kOtherHeldDevices) {
        // The &= still makes the call after an earlier failure, and one result of 0 makes the
        // total 0.
        held &= Ardune_GetDeviceMute(other, &mute);
    }
    return held;
}

BenchWorld::~BenchWorld() {
    Ardune_DeInit();
    // Pending notifications must finish before the next world resets the simulation.
    sim::Simulation::Instance().WaitForNotifications();
}

}  // namespace ardune::bench
