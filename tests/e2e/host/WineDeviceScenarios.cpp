// Every device by its id on Wine's own audio system, with the private server of two null sinks and
// a null source: Wine lists three active render endpoints, its default one named "PulseAudio" and
// one "Null Output" for each sink, and four capture endpoints, its default "PulseAudio", the
// source's "Null Input" and the sinks' monitors. Each reads its level as 100, keeps a mute state
// that can be set and read back, and answers E_NOTIMPL to setting its level; an id that Wine does
// not know is refused with Wine's own code for it.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Ardune.h"
#include "ArduneLibrary.h"
#include "Check.h"
#include "Expectations.h"
#include "Scenarios.h"
#include "WineAudio.h"

namespace e2e {

namespace {

// What Wine answers to setting a level.
constexpr int kNotImplemented = static_cast<int>(0x80004001u);

// What Wine 8 answers for an id it does not know (Windows answers 0x80070490).
constexpr int kWineUnknownId = static_cast<int>(0x80070057u);
// An id of the shape of Wine's own, of no device.
constexpr wchar_t kUnknownId[] = L"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}";

constexpr std::size_t kRenderEndpoints = 3;
constexpr std::size_t kCaptureEndpoints = 4;

void CheckDeviceMuteIs(ArduneLibrary& library, const std::wstring& id, int expected,
                       const std::string& when) {
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetDeviceMute(id.c_str(), &mute), 1, "GetDeviceMute " + when);
    CheckEqual(mute, expected, "the mute state " + when);
}

// One device by its id: the level 100, the mute state set both ways and read back, then put back
// as it was found, and the level refused with Wine's reason.
void CheckWineDevice(ArduneLibrary& library, const std::wstring& id, const std::string& which) {
    unsigned level = kUnwritten;
    CheckEqual(library.GetDeviceVolumeLevel(id.c_str(), &level), 1,
               "GetDeviceVolumeLevel of " + which);
    CheckEqual(level, 100u, "the level of " + which + ", as Wine reports it");
    int found = static_cast<int>(kUnwritten);
    CheckEqual(library.GetDeviceMute(id.c_str(), &found), 1, "GetDeviceMute of " + which);
    Check(found == 0 || found == 1, "the mute state of " + which + " is 1 or 0");
    CheckEqual(library.SetDeviceMute(id.c_str(), 1), 1, "SetDeviceMute(1) of " + which);
    CheckDeviceMuteIs(library, id, 1, "of " + which + " after muting");
    CheckEqual(library.SetDeviceMute(id.c_str(), 0), 1, "SetDeviceMute(0) of " + which);
    CheckDeviceMuteIs(library, id, 0, "of " + which + " after unmuting");
    CheckEqual(library.SetDeviceMute(id.c_str(), found), 1, "SetDeviceMute back for " + which);
    CheckEqual(library.SetDeviceVolumeLevel(id.c_str(), 50), 0,
               "SetDeviceVolumeLevel(50) of " + which);
    CheckEqual(library.GetLastResult(), kNotImplemented,
               "GetLastResult after SetDeviceVolumeLevel of " + which + ": Wine's E_NOTIMPL");
    CheckEqual(library.SetDeviceVolumeLevel(id.c_str(), 101), 0,
               "SetDeviceVolumeLevel(101) of " + which);
    CheckEqual(library.GetLastResult(), ARDUNE_E_LEVEL_TOO_HIGH,
               "GetLastResult after SetDeviceVolumeLevel(101) of " + which);
}

// The ids of one side: as many as Wine has, each once, each within ARDUNE_DEVICE_ID_CAPACITY, the
// default's among them; each device by its id as above. Returns the devices' names.
std::vector<std::wstring> CheckSide(ArduneLibrary& library, int microphone, std::size_t count) {
    const std::string side = microphone != 0 ? "microphone" : "output";
    const std::vector<std::wstring> ids = ListedIds(library, microphone, "under Wine");
    CheckEqual(ids.size(), count, side + " devices listed");
    std::vector<std::wstring> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    Check(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(),
          "every " + side + " id listed once");
    const std::wstring defaultId = DefaultId(library, microphone, "under Wine");
    Check(std::find(ids.begin(), ids.end(), defaultId) != ids.end(),
          "the default " + side + "'s id " + Narrow(defaultId) + " is in the list");
    std::vector<std::wstring> names;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const std::wstring& id = ids[index];
        const std::string which = side + " " + std::to_string(index) + " " + Narrow(id);
        Check(id.size() < ARDUNE_DEVICE_ID_CAPACITY, "the id of " + which + " fits the capacity");
        names.push_back(NameById(library, id.c_str(), "of " + which));
        Note(which + " is \"" + Narrow(names.back()) + "\"");
        CheckWineDevice(library, id, which);
    }
    return names;
}

// Wine keeps a mute state in each volume control it activates, and the library activates the
// default output for its own functions apart from the same device named by its id: under Wine the
// two do not share a mute state, so that they are one device is shown on the fake alone.
void DeviceListsAndLevels() {
    ArduneLibrary library;
    CheckEqual(library.Init(), 1, "Init");
    std::vector<std::wstring> outputs = CheckSide(library, 0, kRenderEndpoints);
    std::sort(outputs.begin(), outputs.end());
    Check(outputs == std::vector<std::wstring>{L"Null Output", L"Null Output", L"PulseAudio"},
          "the outputs are Wine's default, \"PulseAudio\", and one \"Null Output\" for each sink");
    std::vector<std::wstring> microphones = CheckSide(library, 1, kCaptureEndpoints);
    std::sort(microphones.begin(), microphones.end());
    Check(microphones == std::vector<std::wstring>{L"Monitor of Null Output",
                                                   L"Monitor of Null Output", L"Null Input",
                                                   L"PulseAudio"},
          "the microphones are Wine's default, \"PulseAudio\", the null source, \"Null Input\", "
          "and a \"Monitor of Null Output\" for each sink");
    CheckLevel(library, 100, "of the default output after the devices' calls");
    CheckDeviceExportsRefused(library, kUnknownId, kWineUnknownId, "with an id Wine lacks");
    library.DeInit();
}

const Scenario kScenarios[] = {
    {"device-lists-and-levels", &DeviceListsAndLevels},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* WineDeviceScenarios() {
    return kScenarios;
}

}  // namespace e2e
