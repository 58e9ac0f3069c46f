// The device notification client: which reports reach the controller, with what, and that every
// report answers S_OK with nothing thrown into the platform's thread.
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DeviceStateCases.h"
#include "SimulatedPlatformTest.h"
#include "controller/VolumeControl.h"
#include "errors/create_object_failed.h"
#include "notify/AudioDeviceNotify.h"

namespace ardune::testing {
namespace {

// hadId is kept beside the text because a null identifier is stored as an empty string. Without
// the flag a null could not be told from an empty id.
struct DefaultReport {
    EDataFlow flow;
    ERole role;
    bool hadId;
    std::wstring id;
};

// A controller that records the reports forwarded to it instead of acting on them.
class RecordingController : public VolumeControl {
  public:
    std::vector<DefaultReport> defaultReports;
    std::vector<std::thread::id> reportThreads;
    int rebuilds = 0;
    bool rebuildThrowsRecord = false;
    bool rebuildThrowsOther = false;

    // The identifier is copied into the record, so it can be read after the call has returned. The
    // E_FAIL answer is deliberate input for the tests: the client must still report S_OK, so a
    // client that passed this result on would fail them.
    HRESULT HandleDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override {
        defaultReports.push_back({flow, role, id != nullptr, id != nullptr ? id : L""});
        reportThreads.push_back(std::this_thread::get_id());
        return E_FAIL;
    }
    int Reinitialize() override {
        // Counted before either throw, so a rebuild that fails is still seen as attempted.
        ++rebuilds;
        reportThreads.push_back(std::this_thread::get_id());
        if (rebuildThrowsRecord) {
            throw create_object_failed<unsigned long>(__FILE__, __LINE__, "IMMDevice");
        }
        if (rebuildThrowsOther) {
            throw std::runtime_error("unexpected");
        }
        return 0;
    }
};

class DeviceClient : public SimulatedPlatformTest {
  protected:
    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        sim.AddDefaultRenderDevice();
        controller = new RecordingController();
        client = new AudioDeviceNotify(controller);
        // Takes a reference that TearDown gives back with Release, so the client stays alive
        // through the whole test.
        client->AddRef();
    }
    void TearDown() override {
        // The client holds a pointer to the controller, so its reference is given back before the
        // controller is deleted.
        client->Release();
        delete controller;
        SimulatedPlatformTest::TearDown();
    }

    RecordingController* controller = nullptr;
    AudioDeviceNotify* client = nullptr;
};

TEST_F(DeviceClient, OnlyActiveAndNotPresentStatesRebuild) {
    for (const DeviceStateCase& c : DeviceStateCases()) {
        controller->rebuilds = 0;
        EXPECT_EQ(client->OnDeviceStateChanged(c.device, c.state), S_OK) << c.state;
        EXPECT_EQ(controller->rebuilds, c.rebuilds ? 1 : 0) << c.state;
    }
}

TEST_F(DeviceClient, DefaultChangesOfEveryFlowAndRoleAreForwardedUnchanged) {
    for (const EDataFlow flow : {eRender, eCapture}) {
        for (const ERole role : {eConsole, eMultimedia, eCommunications}) {
            EXPECT_EQ(client->OnDefaultDeviceChanged(flow, role, L"dev"), S_OK);
        }
    }
    // A seventh report after the six of two flows by three roles, so it lands at index 6.
    EXPECT_EQ(client->OnDefaultDeviceChanged(eRender, eMultimedia, nullptr), S_OK);
    ASSERT_EQ(controller->defaultReports.size(), 7u);
    std::size_t i = 0;
    // Walks flows and roles in the same nesting as the calls above, so i gives the place of each
    // report. For example, eCapture with eConsole is the fourth call and index 3.
    for (const EDataFlow flow : {eRender, eCapture}) {
        for (const ERole role : {eConsole, eMultimedia, eCommunications}) {
            EXPECT_EQ(controller->defaultReports[i].flow, flow);
            EXPECT_EQ(controller->defaultReports[i].role, role);
            EXPECT_EQ(controller->defaultReports[i].id, L"dev");
            ++i;
        }
    }
    EXPECT_FALSE(controller->defaultReports[6].hadId) << "a null identifier stays null";
}

TEST_F(DeviceClient, TheOtherReportsChangeNothing) {
    EXPECT_EQ(client->OnDeviceAdded(L"dev"), S_OK);
    EXPECT_EQ(client->OnDeviceRemoved(L"dev"), S_OK);
    EXPECT_EQ(client->OnPropertyValueChanged(L"dev", PROPERTYKEY{GUID_NULL, 0}), S_OK);
    EXPECT_EQ(controller->rebuilds, 0);
    EXPECT_TRUE(controller->defaultReports.empty());
}

TEST_F(DeviceClient, NoErrorOfTheRebuildReachesThePlatform) {
    controller->rebuildThrowsRecord = true;
    EXPECT_EQ(client->OnDeviceStateChanged(L"dev", DEVICE_STATE_ACTIVE), S_OK);
    // Reinitialize looks at this flag first. Left set, it would make the second report throw the
    // record again and the std::runtime_error would never be tried.
    controller->rebuildThrowsRecord = false;
    controller->rebuildThrowsOther = true;
    EXPECT_EQ(client->OnDeviceStateChanged(L"dev", DEVICE_STATE_NOTPRESENT), S_OK);
    EXPECT_EQ(controller->rebuilds, 2);
}

TEST_F(DeviceClient, ADetachedClientForwardsNothing) {
    client->DetachOwner();
    EXPECT_EQ(client->OnDeviceStateChanged(L"dev", DEVICE_STATE_ACTIVE), S_OK);
    EXPECT_EQ(client->OnDefaultDeviceChanged(eRender, eMultimedia, L"dev"), S_OK);
    EXPECT_EQ(controller->rebuilds, 0);
    EXPECT_TRUE(controller->defaultReports.empty());
}

// The fixture's own client takes no part here. Of the four reports, the default change is
// forwarded once, and NOTPRESENT causes the single rebuild. UNPLUGGED and the added device cause
// none.
TEST_F(DeviceClient, ReportsArriveThroughTheControllersOwnClientOnThePlatformsThread) {
    // The controller registered a client of its own when it was made.
    sim.ReportDefaultChanged(eRender, eConsole, L"render-1");
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_NOTPRESENT);
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_UNPLUGGED);
    sim.ReportDeviceAdded(L"render-2");
    // The reports come in on another thread, and the controller's vectors have no lock, so they
    // are read only after this wait.
    sim.WaitForNotifications();
    ASSERT_EQ(controller->defaultReports.size(), 1u);
    EXPECT_EQ(controller->defaultReports[0].role, eConsole);
    EXPECT_EQ(controller->rebuilds, 1);
    for (const std::thread::id thread : controller->reportThreads) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

}  // namespace
}  // namespace ardune::testing
