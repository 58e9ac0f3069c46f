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
    const int initialised = options.defaultDeviceMessage != 0
                                ? Ardune_InitEx(sim.CreateWindow(), options.defaultDeviceMessage, 0)
                                : Ardune_Init();
    control_ = sim.LatestVolumeControl();
    ready_ = initialised == 1 && control_ != nullptr;
}

BenchWorld::~BenchWorld() {
    Ardune_DeInit();
    sim::Simulation::Instance().WaitForNotifications();
}

}  // namespace ardune::bench
