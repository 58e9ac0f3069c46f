#include "support/BenchWorld.h"

namespace ardune::bench {

BenchWorld::BenchWorld(const WorldOptions& options) {
    sim::Simulation& sim = sim::Simulation::Instance();
    sim.Reset();
    sim.SetQuiet(true);
    sim.SetDelivery(options.delivery);
    sim.AddDefaultRenderDevice(kFirstDevice);
    if (options.secondDevice) {
        sim.AddDevice(kSecondDevice, eRender);
    }
    if (options.microphone) {
        sim.AddDevice(kMicrophoneDevice, eCapture);
        sim.SetDefaultForAllRoles(eCapture, kMicrophoneDevice);
    }
    int initialised = options.defaultDeviceMessage != 0
                          ? Ardune_InitEx(sim.CreateWindow(), options.defaultDeviceMessage, 0)
                          : Ardune_Init();
    if (options.microphone) {
        // The first microphone call takes the microphone; its control is then the latest.
        int mute = 0;
        initialised &= Ardune_GetMicrophoneMute(&mute);
    }
    control_ = sim.LatestVolumeControl();
    ready_ = initialised == 1 && control_ != nullptr;
}

BenchWorld::~BenchWorld() {
    Ardune_DeInit();
    sim::Simulation::Instance().WaitForNotifications();
}

}  // namespace ardune::bench
