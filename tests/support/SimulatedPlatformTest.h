// The fixture of the native suite: a fresh simulated world for every test, and at its end the
// library torn down and every reference, COM initialisation, event and allocation checked.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ardune.h"
#include "platform/sim/Simulation.h"

namespace ardune::testing {

class SimulatedPlatformTest : public ::testing::Test {
  protected:
    sim::Simulation& sim = sim::Simulation::Instance();

    void SetUp() override { sim.Reset(); }

    void TearDown() override {
        Ardune_DeInit();
        sim.WaitForNotifications();
        ExpectEverythingGivenBack();
    }

    // Every reference, COM initialisation, event and allocation of the library given back, and
    // nothing done that the platform forbids.
    void ExpectEverythingGivenBack() {
        EXPECT_EQ(sim.OutstandingReferences(), 0) << "references still held on platform objects";
        EXPECT_TRUE(sim.ComBalanced()) << "a CoInitialize was not balanced on its own thread";
        EXPECT_EQ(sim.OpenEvents(), 0) << "an event handle was not closed";
        EXPECT_EQ(sim.LiveAllocations(), 0) << "library objects were not freed";
        EXPECT_THAT(sim.Violations(), ::testing::IsEmpty());
    }

    // One active render device, default in every role, and the library initialised.
    void InitialiseWithDevice(const std::wstring& id = L"render-1") {
        sim.AddDefaultRenderDevice(id);
        ASSERT_EQ(Ardune_Init(), 1);
    }

    // The calls of the log whose names are among `names`, in order.
    std::vector<std::string> CallsAmong(const std::vector<std::string>& names) const {
        std::vector<std::string> picked;
        for (const std::string& call : sim.CallLog()) {
            for (const std::string& name : names) {
                if (call == name) {
                    picked.push_back(call);
                }
            }
        }
        return picked;
    }
};

}  // namespace ardune::testing
