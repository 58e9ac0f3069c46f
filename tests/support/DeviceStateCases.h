// The device states that a report can carry, and whether a report of each rebuilds the
// controller's render side: one table for the device client's tests and the controller's.
#pragma once

#include <vector>

#include "platform/Platform.h"

namespace ardune::testing {

struct DeviceStateCase {
    const wchar_t* device;  // which device the report names; the client does not look
    DWORD state;
    bool rebuilds;
};

inline const std::vector<DeviceStateCase>& DeviceStateCases() {
    static const std::vector<DeviceStateCase> cases = {
        {L"render-2", DEVICE_STATE_ACTIVE, true},
        {L"capture-1", DEVICE_STATE_ACTIVE, true},
        {L"capture-1", DEVICE_STATE_NOTPRESENT, true},
        {L"unknown", DEVICE_STATE_NOTPRESENT, true},
        {L"render-2", DEVICE_STATE_UNPLUGGED, false},
        {L"render-2", DEVICE_STATE_DISABLED, false},
        {L"render-2", 0, false},
        {L"render-2", DEVICE_STATEMASK_ALL, false},
    };
    return cases;
}

}  // namespace ardune::testing
