/*
 * Predicts what an audio volume library must answer and post, and keeps the first difference it
 * meets. Some methods record what the platform did to devices, sessions and processes; those that
 * take a result judge one library call and move the modelled library state on. Both queue the
 * window messages they expect in predicted, which CheckMessages later compares with what sim
 * recorded. Volumes and mutes are read from sim, so a check must run after the call it judges.
 * While certain is false, exact predictions are dropped, until DeInit or a fresh Init makes the
 * state known again.
 */
#include "HostModel.h"

#include "Ardune.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <tuple>

namespace ardune::fuzzing {

namespace {

// Given as the message of an unregistration, it empties the whole list, whatever window comes with
// it.
constexpr UINT kEveryMessage = ARDUNE_ALL_MESSAGES;
// The platform's answer for an id it does not know, and for a process without a session.
constexpr int kUnknownId = static_cast<int>(0x80070490u);
// The platform's answer for a device that is not active, and OpenProcess's for a process that
// does not run.
constexpr int kDeviceInvalidated = static_cast<int>(0x88890004u);
constexpr int kNoSuchProcess = static_cast<int>(0x80070057u);

// Rounds half up by adding 0.5 before the cast cuts the fraction off: 0.125 gives 12.5 + 0.5 = 13,
// and 0.996 gives 100.1, cut to 100. The scalar is expected to lie between 0 and 1.
unsigned int Percentage(float scalar) {
    return static_cast<unsigned int>(static_cast<double>(scalar) * 100.0 + 0.5);
}

// The file name of an image path, without its folder.
std::wstring FileNameOf(const std::wstring& path) {
    // Both kinds of slash end a folder. A path without one is returned whole, and a path that ends
    // in one gives an empty name.
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The level goes in the low word and the mute state in the high word: a scalar of 0.5 that is
// muted gives 0x00010032.
WPARAM VolumeParameter(const sim::EndpointState& endpoint) {
    return MAKEWPARAM(static_cast<WORD>(Percentage(endpoint.scalar)),
                      static_cast<WORD>(endpoint.mute != FALSE ? 1 : 0));
}

}  // namespace

// Only the table changes here. Init and DeviceStateChanged read it when they take the output,
// while DefaultChanged works from the id it is given.
void HostModel::SetDefault(EDataFlow flow, ERole role, const std::wstring& id) {
    defaults[static_cast<int>(flow)][static_cast<int>(role)] = id;
}

// A new device starts active and bears its id as its name until SetDeviceName gives it another.
void HostModel::AddDevice(const std::wstring& id, EDataFlow flow) {
    devices.push_back(ModelDevice{id, flow, DEVICE_STATE_ACTIVE, id});
}

// Takes the device out of the platform's table only. What the library holds of it, in held and
// learntSides, stays, so a later DeviceRemoved can still be placed on its side.
void HostModel::ForgetDevice(const std::wstring& id) {
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [&id](const ModelDevice& known) { return known.id == id; }),
                  devices.end());
}

// An unknown id changes nothing. The library's readiness does not move either, until
// DeviceStateChanged tells it of the new state.
void HostModel::SetDeviceState(const std::wstring& id, DWORD state) {
    for (ModelDevice& known : devices) {
        if (known.id == id) {
            known.state = state;
        }
    }
}

void HostModel::SetDeviceName(const std::wstring& id, const std::wstring& name) {
    for (ModelDevice& known : devices) {
        if (known.id == id) {
            known.name = name;
        }
    }
}

std::wstring HostModel::DefaultRender() const {
    return defaults[eRender][eMultimedia];
}

// The pointer leads into the devices vector, so it must not be kept across AddDevice or
// ForgetDevice. An unknown id gives null.
const ModelDevice* HostModel::Find(const std::wstring& id) const {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&id](const ModelDevice& known) { return known.id == id; });
    return found != devices.end() ? &*found : nullptr;
}

// The state must be exactly active. A state with the active bit and another bit set does not count
// here, though ListDevices does list such a device.
bool HostModel::IsActive(const std::wstring& id) const {
    const ModelDevice* const known = Find(id);
    return known != nullptr && known->state == DEVICE_STATE_ACTIVE;
}

bool HostModel::Exists(const wchar_t* id) const {
    return id != nullptr && Find(id) != nullptr;
}

bool HostModel::IsLive(HWND window) const {
    return std::find(liveWindows.begin(), liveWindows.end(), window) != liveWindows.end();
}

// Only the first mismatch is kept, because later ones are often mere consequences of it.
void HostModel::Expect(bool holds, const std::string& what) {
    if (!holds && mismatch.empty()) {
        mismatch = what;
    }
}

// That the result is 0 or 1 is checked in any case. Which of the two it is can be checked only
// while the model is certain.
void HostModel::ExpectResult(int result, int expected, const char* what) {
    Expect(result == 0 || result == 1, std::string(what) + " gave neither 0 nor 1");
    if (certain) {
        std::ostringstream text;
        text << what << " gave " << result << ", the model expected " << expected;
        Expect(result == expected, text.str());
    }
}

// The reason matters only for a failed call, so after a result of 1 it is ignored.
void HostModel::ExpectReason(int result, int reason, int expected, const char* what) {
    if (certain && result == 0) {
        std::ostringstream text;
        text << what << " gave the reason 0x" << std::hex << reason << ", the model expected 0x"
             << expected;
        Expect(reason == expected, text.str());
    }
}

// A refusal depends on the arguments and on initialised alone, so it is checked even when the
// model is not certain. A library that is not initialised gives that reason first, whatever else
// is wrong with the call.
void HostModel::ExpectRefused(int result, int reason, int initialisedReason, const char* what) {
    const int expected = initialised ? initialisedReason : ARDUNE_E_NOT_INITIALISED;
    std::ostringstream text;
    text << what << " gave " << result << " with the reason 0x" << std::hex << reason
         << ", refused with 0x" << expected;
    Expect(result == 0 && reason == expected, text.str());
}

// --- Lifecycle ----------------------------------------------------------------------------------

void HostModel::Init(int result, const std::optional<std::pair<HWND, UINT>>& given) {
    // A second Init must succeed and changes nothing, so a target given with it is ignored.
    if (initialised) {
        ExpectResult(result, 1, "Init when initialised");
        return;
    }
    // A failure is accepted only when a fault may have caused it, and it leaves the model
    // uninitialised.
    if (result == 0) {
        Expect(!certain, "Init failed without a fault");
        return;
    }
    // A fresh controller: whatever a fault did before, the model knows it again, unless a fault
    // struck in this very step.
    certain = !faultInStep;
    initialised = true;
    target = given;
    eventSignalled = false;
    ready = false;
    device.reset();
    control.reset();
    callbackOn.reset();
    ForgetApplications();
    // Without an active default output the library is still initialised, but device stays empty
    // and ready false, so volume calls are expected to give 0.
    const std::wstring id = DefaultRender();
    if (!id.empty() && IsActive(id)) {
        device = id;
        Activate();
    }
}

// Nothing of the library's state survives, so the model knows that state fully again and certain
// can return to true, whatever faults came before. The platform's own tables of devices, sessions
// and processes stay as they are.
void HostModel::DeInit() {
    initialised = false;
    target.reset();
    registrations.clear();
    held.clear();
    deviceRegistrations.clear();
    changeRegistrations.clear();
    learntSides.clear();
    ready = false;
    device.reset();
    control.reset();
    callbackOn.reset();
    ForgetApplications();
    certain = true;
}

// --- Volume operations --------------------------------------------------------------------------

void HostModel::GetMute(int result, bool place, int written) {
    // The first check compares with 0 only while certain; the second demands 0 even after a fault,
    // since these arguments can never succeed.
    if (!place || !initialised) {
        ExpectResult(result, 0, "GetMute without a place or library");
        Expect(result == 0, "GetMute answered without a place or library");
        return;
    }
    ExpectResult(result, ready ? 1 : 0, "GetMute");
    // The value is compared with the device behind control, not with device, because the two can
    // differ while a default change waits to be completed.
    if (result == 1 && certain && control) {
        Expect(written == (sim.Endpoint(*control).mute != FALSE ? 1 : 0),
               "GetMute wrote another state");
    }
}

// The state from before the call is needed because sim already holds the new one. FanOut then
// reads that new state for the message.
void HostModel::SetMute(int result, int mute, const sim::EndpointState& before) {
    if (!initialised) {
        Expect(result == 0, "SetMute answered without a library");
    }
    ExpectResult(result, initialised && ready ? 1 : 0, "SetMute");
    // The library passes any non-zero state as TRUE; the platform tells only of a change.
    if (result == 1 && certain && control && (mute != 0 ? TRUE : FALSE) != before.mute) {
        FanOut(*control);
    }
}

// A null place and a missing library are both plain refusals here; no reason is looked at, unlike
// in the calls that take a device id.
void HostModel::GetVolumeLevel(int result, bool place, unsigned int written) {
    if (!place || !initialised) {
        ExpectResult(result, 0, "GetVolumeLevel without a place or library");
        Expect(result == 0, "GetVolumeLevel answered without a place or library");
        return;
    }
    ExpectResult(result, ready ? 1 : 0, "GetVolumeLevel");
    // This bound holds whatever a fault did, so it does not ask for certain.
    Expect(result == 0 || written <= 100, "GetVolumeLevel wrote a level above 100");
    if (result == 1 && certain && control) {
        Expect(written == Percentage(sim.Endpoint(*control).scalar),
               "GetVolumeLevel wrote another level");
    }
}

// A level above 100 must be refused even when everything else is in order.
void HostModel::SetVolumeLevel(int result, unsigned int level) {
    if (level > 100 || !initialised) {
        Expect(result == 0, "SetVolumeLevel answered above 100 or without a library");
    }
    ExpectResult(result, level <= 100 && initialised && ready ? 1 : 0, "SetVolumeLevel");
    // Unlike SetMute, a successful call predicts a message even when the level stays the same:
    // setting 40 on an endpoint at 40 still fans out.
    if (result == 1 && certain && control) {
        FanOut(*control);
    }
}

void HostModel::Step(int result, const sim::EndpointState& before) {
    if (!initialised) {
        Expect(result == 0, "a step answered without a library");
    }
    ExpectResult(result, initialised && ready ? 1 : 0, "a step");
    // A step that leaves the endpoint on the step it had, as at either end of the range, succeeds
    // but posts nothing.
    if (result == 1 && certain && control && sim.Endpoint(*control).step != before.step) {
        FanOut(*control);
    }
}

// --- Registrations ------------------------------------------------------------------------------

void HostModel::Register(int result, HWND window, UINT message) {
    if (!initialised) {
        Expect(result == 0, "Register answered without a library");
    }
    ExpectResult(result, initialised ? 1 : 0, "Register");
    // The list follows the actual result, even if it was not the expected one, so that later
    // messages are judged by what the library really holds. The same pair can be in the list twice
    // and then gets each message twice.
    if (result == 1) {
        registrations.emplace_back(window, message);
    }
}

void HostModel::Unregister(int result, HWND window, UINT message) {
    if (!initialised) {
        Expect(result == 0, "Unregister answered without a library");
    }
    ExpectResult(result, initialised ? 1 : 0, "Unregister");
    if (result != 1) {
        return;
    }
    // The window is not compared in this case: the registrations of all windows go.
    if (message == kEveryMessage) {
        registrations.clear();
        return;
    }
    // Removes every copy of the pair. A pair that was never registered changes nothing, and the
    // call is still expected to succeed.
    registrations.erase(
        std::remove(registrations.begin(), registrations.end(), std::make_pair(window, message)),
        registrations.end());
}

// --- Device changes -----------------------------------------------------------------------------

void HostModel::ReleaseEndpointVolume() {
    // Leaves device alone, so that Activate can take the control of the device chosen just before.
    ready = false;
    control.reset();
    callbackOn.reset();
}

// Sets control, callbackOn and ready together, so ready implies that the other two are set. When
// device is empty or not active it does nothing, so a caller must have released the old control
// first or it would remain.
void HostModel::Activate() {
    if (device && IsActive(*device)) {
        control = device;
        callbackOn = device;
        ready = true;
    }
}

void HostModel::CompleteDefaultDeviceChange(int result) {
    if (!initialised) {
        Expect(result == 0, "OnDefaultDeviceChanged answered without a library");
    }
    // Succeeds only for a host that completes changes itself and only after a change was
    // signalled.
    const bool takesOver = initialised && HandsOff() && eventSignalled;
    ExpectResult(result, takesOver ? 1 : 0, "OnDefaultDeviceChanged");
    if (result == 1 && certain) {
        // The signal is used up. After two default changes in a row, the first call completes both
        // and a second one is expected to give 0.
        eventSignalled = false;
        ReleaseEndpointVolume();
        Activate();
    }
}

void HostModel::OnDeviceRemoved(int result) {
    // Succeeds whenever the library is initialised and moves no modelled state.
    ExpectResult(result, initialised ? 1 : 0, "OnDeviceRemoved");
    Expect(initialised || result == 0, "OnDeviceRemoved answered without a library");
}

void HostModel::DefaultChanged(EDataFlow flow, ERole role, const wchar_t* id) {
    if (!initialised || !certain) {
        return;
    }
    // Of all flows and roles, only the multimedia default for output moves the device that the
    // volume calls work on.
    if (flow == eRender && role == eMultimedia) {
        // Only ready is cleared here. When the change is handed to the host, control and
        // callbackOn stay on the old device until the host completes it: volume calls fail
        // meanwhile, but a change on the old device still reaches the registrations.
        ready = false;
        device.reset();
        // A null or unknown id leaves device empty, and then there is nothing to activate.
        if (Exists(id)) {
            device = std::wstring(id);
        }
        // With a live window the model stops at the message and leaves the rest to
        // CompleteDefaultDeviceChange.
        if (HandsOff() && IsLive(target->first)) {
            Post(target->first, target->second, 0);
        } else {
            // Nobody is told, or the post to the host's window failed, so the library completes
            // the change itself.
            ReleaseEndpointVolume();
            Activate();
        }
    }
    // Signalled for a change of any flow and role, not only the followed one. A change of the
    // microphone's default therefore also lets the host's next completion succeed, and that
    // completion rebuilds the control.
    if (HandsOff()) {
        eventSignalled = true;
    }
    // The applications become the new device's, and their registrations are told to list them
    // again.
    if (flow == eRender && role == eMultimedia && applicationsTaken) {
        // Must come after device was set above, because the sessions are taken from it. If the
        // applications were never asked for, nothing is taken or told.
        TakeApplications();
        PostApplicationList(ARDUNE_APPLICATIONS_CHANGED, 0);
    }
    // The defaults that the library follows, each on its side, whatever the id.
    if ((flow == eRender && role == eMultimedia) || (flow == eCapture && role == eConsole)) {
        PostToEach(changeRegistrations, ARDUNE_DEFAULT_DEVICE_CHANGED,
                   flow == eCapture ? ARDUNE_SIDE_MICROPHONE : ARDUNE_SIDE_OUTPUT);
    }
}

// The device table must already hold the new state, since the steps below read it through
// IsActive. A null id is told to nobody, but can still make the library take the output again.
void HostModel::DeviceStateChanged(const wchar_t* id, DWORD state) {
    if (!initialised || !certain) {
        return;
    }
    // Anything but active is told as a removal, so a device that is merely disabled or unplugged
    // counts as removed too.
    TellDeviceChange(id,
                     state == DEVICE_STATE_ACTIVE ? ARDUNE_DEVICE_ADDED : ARDUNE_DEVICE_REMOVED);
    RebuildHeld(id);
    // The output is taken again when a device appears or disappears.
    if (state != DEVICE_STATE_ACTIVE && state != DEVICE_STATE_NOTPRESENT) {
        return;
    }
    // The output is taken afresh from the table of defaults, not from the device followed before.
    // This also completes a default change that was still waiting for the host, though
    // eventSignalled stays set.
    ReleaseEndpointVolume();
    device.reset();
    const std::wstring followed = DefaultRender();
    if (!followed.empty() && IsActive(followed)) {
        device = followed;
        Activate();
        if (!ready) {
            device.reset();
        }
    }
}

// Needs the device to be in the table already, or its side may be unknown and it cannot become
// ready. The output that the library follows is not touched here; only DeviceStateChanged and
// DefaultChanged do that.
void HostModel::DeviceAdded(const wchar_t* id) {
    if (initialised && certain) {
        TellDeviceChange(id, ARDUNE_DEVICE_ADDED);
        RebuildHeld(id);
    }
}

// The device may already be gone from the table. It is then told only if its side was learnt, and
// a held controller becomes not ready.
void HostModel::DeviceRemoved(const wchar_t* id) {
    if (initialised && certain) {
        TellDeviceChange(id, ARDUNE_DEVICE_REMOVED);
        RebuildHeld(id);
    }
}

// A name has no bearing on readiness, so a held controller stays as it is.
void HostModel::DeviceRenamed(const wchar_t* id) {
    if (initialised && certain) {
        TellDeviceChange(id, ARDUNE_DEVICE_RENAMED);
    }
}

void HostModel::RebuildHeld(const wchar_t* id) {
    if (id == nullptr) {
        return;
    }
    // Only devices that a call or a registration has taken are followed here; others have no
    // readiness to update.
    const auto found = held.find(id);
    if (found == held.end()) {
        return;
    }
    // The old readiness is kept for comparison, because only the step from not ready to ready
    // posts the volume. A device that was ready and still is posts nothing, and one that goes away
    // posts nothing here either.
    const bool wasReady = found->second.ready;
    found->second.ready = IsActive(id);
    if (!wasReady && found->second.ready) {
        PostToEach(deviceRegistrations[id], VolumeParameter(sim.Endpoint(id)), 0);
    }
}

// The message carries a side and not an id, so a device whose side cannot be found is not told at
// all.
void HostModel::TellDeviceChange(const wchar_t* id, UINT change) {
    if (id == nullptr) {
        return;
    }
    EDataFlow flow = eAll;
    // The learnt side is asked first because it outlives the device's entry in the table. A device
    // that appeared after the last RegisterDeviceChanges is placed by the table alone, so once
    // forgotten its removal is told to nobody.
    if (const auto learnt = learntSides.find(id); learnt != learntSides.end()) {
        flow = learnt->second;
    } else if (const ModelDevice* const known = Find(id)) {
        flow = known->flow;
    } else {
        // Gone before the library could learn its side, or never a device: nothing places it.
        return;
    }
    PostToEach(changeRegistrations, change,
               flow == eCapture ? ARDUNE_SIDE_MICROPHONE : ARDUNE_SIDE_OUTPUT);
}

// --- Every device, by its id -----------------------------------------------------------------

HostModel::HeldDevice* HostModel::Take(const std::wstring& id, bool evenIfAbsent) {
    // An entry that exists is returned as it stands. Its readiness is not looked up again, since
    // it changes only when a notification reaches RebuildHeld.
    if (const auto found = held.find(id); found != held.end()) {
        return &found->second;
    }
    // Plain calls make no entry for an unknown device. A registration does, so that RebuildHeld
    // can post the volume when the device turns up later.
    if (!evenIfAbsent && Find(id) == nullptr) {
        return nullptr;
    }
    HeldDevice& taken = held[id];
    taken.ready = IsActive(id);
    return &taken;
}

// Gives the expected result and the reason for a failure. It also takes the device as the library
// would, so callers run it even when certain is false.
std::pair<int, int> HostModel::OnDevice(const wchar_t* id) {
    if (!initialised) {
        return {0, ARDUNE_E_NOT_INITIALISED};
    }
    const HeldDevice* const taken = Take(id, false);
    if (taken == nullptr) {
        return {0, kUnknownId};
    }
    if (!taken->ready) {
        // A device still in the table is merely not active; one that was held and has since gone
        // is unknown, like an id that never named a device.
        return {0, Find(id) != nullptr ? ARDUNE_E_DEVICE_NOT_ACTIVE : kUnknownId};
    }
    return {1, 0};
}

void HostModel::GetDefaultDeviceId(int result, int reason, int microphone, bool place,
                                   unsigned int capacity, const std::wstring& written) {
    if (!place || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "GetDefaultDeviceId");
        return;
    }
    if (microphone != 0) {
        // The microphone is not modelled; it follows only the defaults of known devices.
        Expect(result == 0 || Find(written) != nullptr,
               "GetDefaultDeviceId gave the microphone an id that names no device");
        return;
    }
    // The strict comparison leaves room for the closing NUL: an id of 10 characters needs a
    // capacity of 11.
    const bool fits = device && device->size() < capacity;
    ExpectResult(result, fits ? 1 : 0, "GetDefaultDeviceId");
    // The reason is checked only for a lack of room. When there is no device, the failure is
    // expected but its reason is left open.
    if (device && !fits) {
        ExpectReason(result, reason, ARDUNE_E_BUFFER_TOO_SMALL, "GetDefaultDeviceId");
    }
    if (result == 1 && certain && device) {
        Expect(written == *device, "GetDefaultDeviceId wrote another id");
    }
}

void HostModel::ListDevices(int result, int reason, int microphone, bool idsGiven,
                            unsigned int capacity, bool neededGiven, unsigned int needed,
                            const std::vector<wchar_t>& ids) {
    // What needed must still hold when the library wrote nothing. The caller has to set it to this
    // before the call and fill ids with the character that untouched looks for.
    constexpr unsigned int kUnwritten = 777;
    const auto untouched = [&ids](std::size_t from) {
        return std::all_of(ids.begin() + static_cast<long>(from), ids.end(),
                           [](wchar_t c) { return c == L'#'; });
    };
    // The smaller of the two sizes keeps the start within the buffer when the stated capacity is
    // larger than it.
    Expect(untouched(std::min<std::size_t>(capacity, ids.size())),
           "ListDevices wrote beyond the capacity");
    // Null ids are allowed with a capacity of 0, which asks for the size alone.
    if (!neededGiven || (!idsGiven && capacity > 0) || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "ListDevices");
        Expect(needed == kUnwritten && untouched(0), "ListDevices wrote when it refused");
        return;
    }
    Expect(result == 1 || untouched(0), "ListDevices wrote a list that it did not give");
    // The order of the tests keeps the indexes valid: needed is known to lie between 1 and the
    // capacity before ids is read. The ids A and B make A, NUL, B, NUL, NUL, so needed is 5 and
    // the last two places are NUL. An empty list is a single NUL, the case where needed is 1.
    Expect(result == 0 || (needed >= 1 && needed <= capacity && ids[needed - 1] == L'\0' &&
                           (needed == 1 || ids[needed - 2] == L'\0')),
           "ListDevices gave a list that does not end in two NULs within the capacity");
    // Holds in any state of the model: a lack of room must come with the size that would have been
    // enough.
    if (result == 0 && reason == ARDUNE_E_BUFFER_TOO_SMALL) {
        Expect(needed != kUnwritten && needed > capacity,
               "ListDevices found no room for a list that fits");
    }
    std::wstring expected;
    const EDataFlow flow = microphone != 0 ? eCapture : eRender;
    // The platform lists the devices whose state has the active bit, as the library asks it to;
    // only the fuzzer's states of more than one bit tell the two apart.
    for (const ModelDevice& each : devices) {
        if (each.flow == flow && (each.state & DEVICE_STATE_ACTIVE) != 0) {
            expected += each.id;
            expected += L'\0';
        }
    }
    // The list's own closing NUL counts towards the size, so two ids of one character need a
    // capacity of exactly 5.
    expected += L'\0';
    const bool fits = expected.size() <= capacity;
    ExpectResult(result, fits ? 1 : 0, "ListDevices");
    ExpectReason(result, reason, ARDUNE_E_BUFFER_TOO_SMALL, "ListDevices");
    if (certain) {
        std::ostringstream text;
        text << "ListDevices gave the size " << needed << ", the model expected "
             << expected.size();
        // The size must be right whether the list fitted or not. The content is compared only
        // after a success, and in the order of the device table.
        Expect(needed == expected.size(), text.str());
    }
    if (result == 1 && certain) {
        Expect(
            std::wstring(ids.begin(), ids.begin() + static_cast<long>(expected.size())) == expected,
            "ListDevices gave another list");
    }
}

void HostModel::GetDeviceMute(int result, int reason, const wchar_t* id, bool place, int written) {
    // The arguments are judged before the device, so a refused call does not take the device.
    if (id == nullptr || !place || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "GetDeviceMute");
        return;
    }
    const auto [expected, why] = OnDevice(id);
    ExpectResult(result, expected, "GetDeviceMute");
    ExpectReason(result, reason, why, "GetDeviceMute");
    // After a failure the place must still hold -7, which the caller has to put there before the
    // call.
    Expect(result == 1 ? written == 0 || written == 1 : written == -7,
           "GetDeviceMute wrote " + std::to_string(written));
    // Readiness follows notifications and not the table, so a device expected to answer may
    // already have left the table; its endpoint is then not asked for.
    if (result == 1 && certain && Exists(id)) {
        Expect(written == (sim.Endpoint(id).mute != FALSE ? 1 : 0),
               "GetDeviceMute wrote another state");
    }
}

void HostModel::GetDeviceVolumeLevel(int result, int reason, const wchar_t* id, bool place,
                                     unsigned int written) {
    if (id == nullptr || !place || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "GetDeviceVolumeLevel");
        return;
    }
    const auto [expected, why] = OnDevice(id);
    ExpectResult(result, expected, "GetDeviceVolumeLevel");
    ExpectReason(result, reason, why, "GetDeviceVolumeLevel");
    // The caller has to preset the place to 777, a number no level can be, so that a write by a
    // failed call shows.
    Expect(result == 1 ? written <= 100 : written == 777,
           "GetDeviceVolumeLevel wrote " + std::to_string(written));
    if (result == 1 && certain && Exists(id)) {
        Expect(written == Percentage(sim.Endpoint(id).scalar),
               "GetDeviceVolumeLevel wrote another level");
    }
}

void HostModel::GetDeviceNameById(int result, int reason, const wchar_t* id, bool place,
                                  unsigned int capacity, const std::wstring& written) {
    if (id == nullptr || !place || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "GetDeviceNameById");
        return;
    }
    auto [expected, why] = OnDevice(id);
    // Once a fault struck, a controller the model believes ready may be of a device gone since.
    const ModelDevice* const named = Find(id);
    // A name of 5 characters needs a capacity of 6 for its NUL. The room is looked at only when
    // the device would answer, so an inactive device gives its own reason even if the buffer is
    // short as well.
    if (expected == 1 && named != nullptr && named->name.size() >= capacity) {
        expected = 0;
        why = ARDUNE_E_BUFFER_TOO_SMALL;
    }
    ExpectResult(result, expected, "GetDeviceNameById");
    ExpectReason(result, reason, why, "GetDeviceNameById");
    if (result == 1 && certain && named != nullptr) {
        Expect(written == named->name, "GetDeviceNameById wrote another name");
    }
}

void HostModel::SetDeviceMute(int result, int reason, const wchar_t* id, int mute,
                              const std::optional<sim::EndpointState>& before) {
    if (id == nullptr || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "SetDeviceMute");
        return;
    }
    const auto [expected, why] = OnDevice(id);
    ExpectResult(result, expected, "SetDeviceMute");
    ExpectReason(result, reason, why, "SetDeviceMute");
    // The platform tells only of a change.
    if (result == 1 && certain && before && (mute != 0 ? TRUE : FALSE) != before->mute) {
        FanOut(id);
    }
}

void HostModel::SetDeviceVolumeLevel(int result, int reason, const wchar_t* id,
                                     unsigned int level) {
    if (id == nullptr || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "SetDeviceVolumeLevel");
        return;
    }
    // Judged after the null id and the missing library but before the device. A level of 101 for
    // an unknown device is thus refused for the level, and the device is not taken.
    if (level > 100) {
        ExpectRefused(result, reason, ARDUNE_E_LEVEL_TOO_HIGH, "SetDeviceVolumeLevel");
        return;
    }
    const auto [expected, why] = OnDevice(id);
    ExpectResult(result, expected, "SetDeviceVolumeLevel");
    ExpectReason(result, reason, why, "SetDeviceVolumeLevel");
    // A message is expected for each successful set, even to the level the device already had.
    if (result == 1 && certain) {
        FanOut(id);
    }
}

void HostModel::RegisterDevice(int result, int reason, const wchar_t* id, HWND window,
                               UINT message) {
    if (id == nullptr || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "RegisterDevice");
        return;
    }
    // Any id is taken, present or not.
    Take(id, true);
    ExpectResult(result, 1, "RegisterDevice");
    // Registering posts nothing by itself, not even for a device that is ready. Repeated pairs are
    // kept and each gets its own message.
    if (result == 1) {
        deviceRegistrations[id].emplace_back(window, message);
    }
}

void HostModel::UnregisterDevice(int result, int reason, const wchar_t* id, HWND window,
                                 UINT message) {
    // A null id is allowed only together with the every-message value and then means every device;
    // with any other message it is refused.
    if ((id == nullptr && message != kEveryMessage) || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "UnregisterDevice");
        return;
    }
    ExpectResult(result, 1, "UnregisterDevice");
    if (result != 1) {
        return;
    }
    if (id == nullptr) {
        deviceRegistrations.clear();
        return;
    }
    // Only the registrations go. The device stays held, so RebuildHeld goes on following its
    // readiness.
    Remove(deviceRegistrations[id], window, message);
}

void HostModel::RegisterDeviceChanges(int result, int reason, HWND window, UINT message) {
    if (!initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NOT_INITIALISED, "RegisterDeviceChanges");
        return;
    }
    ExpectResult(result, 1, "RegisterDeviceChanges");
    if (result != 1) {
        return;
    }
    changeRegistrations.emplace_back(window, message);
    // The library learns the side of every device the platform has now, in any state.
    for (const ModelDevice& each : devices) {
        // An id learnt earlier keeps its first side. Each further registration adds the devices
        // that have appeared since the last one.
        learntSides.emplace(each.id, each.flow);
    }
}

void HostModel::UnregisterDeviceChanges(int result, int reason, HWND window, UINT message) {
    if (!initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NOT_INITIALISED, "UnregisterDeviceChanges");
        return;
    }
    ExpectResult(result, 1, "UnregisterDeviceChanges");
    // The learnt sides are kept even when the last registration goes; only DeInit clears them.
    if (result == 1) {
        Remove(changeRegistrations, window, message);
    }
}

// --- Every application --------------------------------------------------------------------------

void HostModel::AddProcess(DWORD processId, const std::wstring& imagePath) {
    // A process id used again takes over the new image path.
    processes[processId] = imagePath;
}

// Puts the applications back to not yet asked for. The next call that needs them takes the
// sessions afresh, whatever applicationsUnusable says.
void HostModel::ForgetApplications() {
    applicationsTaken = false;
    applicationsDevice.reset();
    applicationsUnusable = S_OK;
    followedSessions.clear();
    watches.clear();
    applicationRegistrations.clear();
}

// Three answers: true or false when the model knows whether the library would hear the process
// end, and no value when a fault has made that unknown. A process that was not running when its
// watch was made gives false.
std::optional<bool> HostModel::HearsEndOf(DWORD processId) const {
    if (!initialised) {
        return false;
    }
    if (!certain) {
        return std::nullopt;
    }
    const auto watch = watches.find(processId);
    return watch != watches.end() && watch->second;
}

// True if at least one followed session belongs to the process.
bool HostModel::Follows(DWORD processId) const {
    return std::any_of(followedSessions.begin(), followedSessions.end(),
                       [&](sim::SessionId id) { return SessionOf(id).processId == processId; });
}

// The id must be a known one, since the result of the search is used without a test. That holds
// for followed sessions because a session that ends is marked as gone and stays in the list.
const ModelSession& HostModel::SessionOf(sim::SessionId id) const {
    return *std::find_if(sessions.begin(), sessions.end(),
                         [id](const ModelSession& session) { return session.id == id; });
}

// Keeps the order of followedSessions. The first entry matters, because its volume stands for the
// whole process.
std::vector<sim::SessionId> HostModel::FollowedOf(DWORD processId) const {
    std::vector<sim::SessionId> of;
    std::copy_if(followedSessions.begin(), followedSessions.end(), std::back_inserter(of),
                 [&](sim::SessionId id) { return SessionOf(id).processId == processId; });
    return of;
}

// Covers all sessions and not just the followed ones: taken before a call, it must also answer for
// sessions that this very call starts to follow.
std::map<sim::SessionId, bool> HostModel::SessionMutes() const {
    std::map<sim::SessionId, bool> mutes;
    for (const ModelSession& session : sessions) {
        mutes[session.id] = sim.SessionVolume(session.id).mute != FALSE;
    }
    return mutes;
}

// In the same order as FollowedOf, so an index means the same session in both lists.
std::vector<bool> HostModel::FollowedMutes(DWORD processId) const {
    std::vector<bool> mutes;
    for (const sim::SessionId id : FollowedOf(processId)) {
        mutes.push_back(sim.SessionVolume(id).mute != FALSE);
    }
    return mutes;
}

// Needs at least one followed session of the process, because the level is that of the first. The
// mutes are passed in so that a state halfway through a change can be described: a first volume of
// 0.5 with the mutes true and false gives level 50 and not muted.
WPARAM HostModel::ApplicationWord(DWORD processId, const std::vector<bool>& mutes) const {
    const std::vector<sim::SessionId> of = FollowedOf(processId);
    const bool everyOne = std::all_of(mutes.begin(), mutes.end(), [](bool muted) { return muted; });
    return MAKEWPARAM(static_cast<WORD>(Percentage(sim.SessionVolume(of.front()).volume)),
                      static_cast<WORD>(everyOne ? 1 : 0));
}

// The first call takes the sessions, and later ones use that taking. A first failure is predicted
// exactly; the next call after it gives up certainty, so the callers' exact checks no longer
// apply.
HRESULT HostModel::UsableApplications() {
    if (!applicationsTaken) {
        applicationsTaken = true;
        TakeApplications();
    } else if (FAILED(applicationsUnusable)) {
        // The library takes the sessions again after a taking that failed, after a number of
        // calls that grows while the platform keeps refusing, which the model does not count:
        // from here it checks only what holds either way.
        certain = false;
    }
    return applicationsUnusable;
}

void HostModel::TakeApplications() {
    followedSessions.clear();
    // The device is noted even when the taking fails. SessionAdded compares with it to tell
    // whether the library would hear of a new session.
    applicationsDevice = device;
    if (!device) {
        applicationsUnusable = kUnknownId;
    } else if (!IsActive(*device)) {
        applicationsUnusable = kDeviceInvalidated;
    } else {
        applicationsUnusable = S_OK;
        for (const ModelSession& session : sessions) {
            if (session.device == *device) {
                Follow(session);
            }
        }
    }
    // Runs after a failed taking too: followedSessions is empty then, so every watch is dropped.
    WatchProcesses();
}

void HostModel::Follow(const ModelSession& session) {
    // A session of a process that has ended is no application's.
    if (session.gone || session.processId == 0 || !Runs(session.processId)) {
        return;
    }
    // Inserts before the first session of a higher process id, which keeps the list ascending and
    // a process's sessions in the order they came. With sessions of 4, 8 and 8, another of 8 goes
    // last and one of 6 goes after the 4. ListApplications relies on this order.
    const auto after = std::find_if(
        followedSessions.begin(), followedSessions.end(),
        [&](sim::SessionId id) { return SessionOf(id).processId > session.processId; });
    followedSessions.insert(after, session.id);
}

void HostModel::WatchProcesses() {
    // Watches of processes without a followed session are dropped. The iterator moves on through
    // erase, since the erased one may not be used again.
    for (auto watch = watches.begin(); watch != watches.end();) {
        watch = Follows(watch->first) ? std::next(watch) : watches.erase(watch);
    }
    for (const sim::SessionId id : followedSessions) {
        const DWORD processId = SessionOf(id).processId;
        // A process that already has a watch keeps it unchanged. The value records whether the
        // process was running when the watch was made, and ProcessEnded acts only on true.
        watches.emplace(processId, Runs(processId));
    }
}

// The counterpart of OnDevice for a process. It may take the sessions and may even clear certain,
// so callers run it before their result checks.
std::pair<int, int> HostModel::OnApplication(DWORD processId) {
    const HRESULT usable = UsableApplications();
    if (FAILED(usable)) {
        return {0, usable};
    }
    // Process 0 is never an application, and a process without a followed session is as unknown as
    // one that does not exist.
    if (processId == 0 || !Follows(processId)) {
        return {0, kUnknownId};
    }
    return {1, 0};
}

void HostModel::ListApplications(int result, int reason, bool idsGiven, unsigned int capacity,
                                 bool countGiven, unsigned int count,
                                 const std::vector<unsigned int>& ids) {
    constexpr unsigned int kUnwritten = 777;
    const auto untouched = [&ids](std::size_t from) {
        // The start is held within the buffer, as both the capacity and the count can be larger
        // than it.
        return std::all_of(ids.begin() + static_cast<long>(std::min(from, ids.size())), ids.end(),
                           [](unsigned int id) { return id == kUnwritten; });
    };
    Expect(untouched(capacity), "ListApplications wrote beyond the capacity");
    if (!countGiven || (!idsGiven && capacity > 0) || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "ListApplications");
        Expect(count == kUnwritten && untouched(0), "ListApplications wrote when it refused");
        return;
    }
    // What holds whatever a fault did: a list that fits, ascending and without process 0; the
    // number alone when it does not fit; nothing when it failed otherwise.
    if (result == 1) {
        // The count is tested against the capacity first, so that the loop reads only places the
        // library was allowed to fill. Requiring each id to be greater than the one before also
        // rules out duplicates.
        bool ascending = count <= capacity;
        for (unsigned int index = 0; ascending && index < count; ++index) {
            ascending = ids[index] != 0 && (index == 0 || ids[index - 1] < ids[index]);
        }
        Expect(ascending && untouched(count),
               "ListApplications gave a list that is not of ascending processes within its room");
    } else if (reason == ARDUNE_E_BUFFER_TOO_SMALL) {
        Expect(count != kUnwritten && count > capacity && untouched(0),
               "ListApplications found no room for a list that fits, or wrote it");
    } else {
        Expect(count == kUnwritten && untouched(0), "ListApplications wrote when it failed");
    }
    // Leaves before UsableApplications, so an uncertain model does not take sessions on a guess.
    if (!certain) {
        return;
    }
    const HRESULT usable = UsableApplications();
    if (FAILED(usable)) {
        ExpectResult(result, 0, "ListApplications");
        ExpectReason(result, reason, usable, "ListApplications");
        return;
    }
    std::vector<unsigned int> expected;
    for (const sim::SessionId id : followedSessions) {
        const DWORD processId = SessionOf(id).processId;
        // Sessions of one process stand side by side, so comparing with the last id is enough:
        // sessions of 4, 8 and 8 give the list 4, 8.
        if (expected.empty() || expected.back() != processId) {
            expected.push_back(processId);
        }
    }
    ExpectResult(result, expected.size() <= capacity ? 1 : 0, "ListApplications");
    ExpectReason(result, reason, ARDUNE_E_BUFFER_TOO_SMALL, "ListApplications");
    std::ostringstream text;
    text << "ListApplications gave the number " << count << ", the model expected "
         << expected.size();
    // The number must be right when the list did not fit too, so that the host knows how much room
    // to bring.
    Expect(count == expected.size(), text.str());
    if (result == 1) {
        Expect(std::equal(expected.begin(), expected.end(), ids.begin()),
               "ListApplications gave other processes");
    }
}

void HostModel::GetApplicationMute(int result, int reason, DWORD processId, bool place,
                                   int written) {
    if (!place || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "GetApplicationMute");
        return;
    }
    Expect(result == 1 ? written == 0 || written == 1 : written == -7,
           "GetApplicationMute wrote " + std::to_string(written));
    if (!certain) {
        return;
    }
    const auto [expected, why] = OnApplication(processId);
    ExpectResult(result, expected, "GetApplicationMute");
    ExpectReason(result, reason, why, "GetApplicationMute");
    if (result == 1 && expected == 1) {
        const std::vector<bool> mutes = FollowedMutes(processId);
        // A process counts as muted only when all its followed sessions are: one unmuted session
        // among three gives 0.
        const bool everyOne =
            std::all_of(mutes.begin(), mutes.end(), [](bool muted) { return muted; });
        Expect(written == (everyOne ? 1 : 0), "GetApplicationMute wrote another state");
    }
}

void HostModel::GetApplicationVolumeLevel(int result, int reason, DWORD processId, bool place,
                                          unsigned int written) {
    if (!place || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "GetApplicationVolumeLevel");
        return;
    }
    Expect(result == 1 ? written <= 100 : written == 777,
           "GetApplicationVolumeLevel wrote " + std::to_string(written));
    if (!certain) {
        return;
    }
    const auto [expected, why] = OnApplication(processId);
    ExpectResult(result, expected, "GetApplicationVolumeLevel");
    ExpectReason(result, reason, why, "GetApplicationVolumeLevel");
    // Both must be 1. An expected success guarantees a followed session, without which there is no
    // first one to read.
    if (result == 1 && expected == 1) {
        Expect(written == Percentage(sim.SessionVolume(FollowedOf(processId).front()).volume),
               "GetApplicationVolumeLevel wrote another level");
    }
}

void HostModel::GetApplicationName(int result, int reason, DWORD processId, bool place,
                                   unsigned int capacity, const std::wstring& written) {
    if (!place || !initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NULL_PLACE, "GetApplicationName");
        return;
    }
    if (!certain) {
        return;
    }
    auto [expected, why] = OnApplication(processId);
    std::wstring name;
    // The name comes from the process and not from its sessions, so the process must run; only
    // then can its path be looked up below.
    if (expected == 1 && !Runs(processId)) {
        expected = 0;
        why = kNoSuchProcess;
    } else if (expected == 1) {
        name = FileNameOf(processes.at(processId));
        // Only the file name needs to fit, with its NUL: player.exe has 10 characters and needs a
        // capacity of 11.
        if (name.size() >= capacity) {
            expected = 0;
            why = ARDUNE_E_BUFFER_TOO_SMALL;
        }
    }
    ExpectResult(result, expected, "GetApplicationName");
    ExpectReason(result, reason, why, "GetApplicationName");
    if (result == 1 && expected == 1) {
        Expect(written == name, "GetApplicationName wrote another name");
    }
}

void HostModel::SetApplicationMute(int result, int reason, DWORD processId, int mute,
                                   const std::map<sim::SessionId, bool>& mutesBefore) {
    if (!initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NOT_INITIALISED, "SetApplicationMute");
        return;
    }
    if (!certain) {
        return;
    }
    const auto [expected, why] = OnApplication(processId);
    ExpectResult(result, expected, "SetApplicationMute");
    ExpectReason(result, reason, why, "SetApplicationMute");
    // Without an expected success no session need be followed, and then there is no word to build.
    if (result != 1 || expected != 1) {
        return;
    }
    // Each session tells of its change, and the word is the process's as far as it has gone. The
    // states before the call: the call may have taken the sessions.
    std::vector<bool> mutes;
    for (const sim::SessionId id : FollowedOf(processId)) {
        mutes.push_back(mutesBefore.at(id));
    }
    for (std::size_t index = 0; index < mutes.size(); ++index) {
        // Changes one session at a time and posts after each. Muting two unmuted sessions predicts
        // a first word that says not muted and a second that says muted; unmuting two muted ones
        // predicts two words that both say not muted.
        mutes[index] = mute != 0;
        PostApplicationVolume(processId, ApplicationWord(processId, mutes));
    }
}

void HostModel::SetApplicationVolumeLevel(int result, int reason, DWORD processId,
                                          unsigned int level) {
    if (!initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NOT_INITIALISED, "SetApplicationVolumeLevel");
        return;
    }
    if (level > 100) {
        ExpectRefused(result, reason, ARDUNE_E_LEVEL_TOO_HIGH, "SetApplicationVolumeLevel");
        return;
    }
    if (!certain) {
        return;
    }
    const auto [expected, why] = OnApplication(processId);
    ExpectResult(result, expected, "SetApplicationVolumeLevel");
    ExpectReason(result, reason, why, "SetApplicationVolumeLevel");
    if (result != 1 || expected != 1) {
        return;
    }
    // The first session is set first, and its level is the process's.
    const WPARAM word = ApplicationWord(processId, FollowedMutes(processId));
    for (std::size_t index = 0; index < FollowedOf(processId).size(); ++index) {
        PostApplicationVolume(processId, word);
    }
}

void HostModel::RegisterApplications(int result, int reason, HWND window, UINT volumeMessage,
                                     UINT listMessage) {
    if (!initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NOT_INITIALISED, "RegisterApplications");
        return;
    }
    // A registration takes the sessions too, and is kept whatever that met.
    if (certain) {
        // The outcome is not used, but the call can clear certain, so it comes before the result
        // is checked.
        UsableApplications();
    }
    ExpectResult(result, 1, "RegisterApplications");
    if (result == 1) {
        applicationRegistrations.push_back({window, volumeMessage, listMessage});
    }
}

void HostModel::UnregisterApplications(int result, int reason, HWND window, UINT volumeMessage,
                                       UINT listMessage) {
    if (!initialised) {
        ExpectRefused(result, reason, ARDUNE_E_NOT_INITIALISED, "UnregisterApplications");
        return;
    }
    ExpectResult(result, 1, "UnregisterApplications");
    if (result != 1) {
        return;
    }
    if (volumeMessage == kEveryMessage) {
        applicationRegistrations.clear();
        return;
    }
    // Window and both messages must all match; a registration that shares only one of the messages
    // stays.
    const ApplicationRegistration removed{window, volumeMessage, listMessage};
    applicationRegistrations.erase(
        std::remove(applicationRegistrations.begin(), applicationRegistrations.end(), removed),
        applicationRegistrations.end());
}

void HostModel::SessionVolumeChanged(sim::SessionId id) {
    if (!initialised || !certain ||
        std::find(followedSessions.begin(), followedSessions.end(), id) == followedSessions.end()) {
        return;
    }
    const DWORD processId = SessionOf(id).processId;
    // One message for each changed session. The word describes the whole process, so a change on
    // any but its first session can repeat the level posted before.
    PostApplicationVolume(processId, ApplicationWord(processId, FollowedMutes(processId)));
}

void HostModel::SessionEnded(sim::SessionId id) {
    for (ModelSession& session : sessions) {
        // Marked even when the library is not initialised or the model not certain, because this
        // is the platform's state. A later taking must not follow the session again.
        session.gone = session.gone || session.id == id;
    }
    const auto found = std::find(followedSessions.begin(), followedSessions.end(), id);
    if (!initialised || !certain || found == followedSessions.end()) {
        return;
    }
    // Erased before Follows is asked, so that the answer is about the sessions left. The removal
    // is told only when the last one has gone.
    followedSessions.erase(found);
    const DWORD processId = SessionOf(id).processId;
    if (!Follows(processId)) {
        PostApplicationList(ARDUNE_APPLICATION_REMOVED, static_cast<LPARAM>(processId));
    }
    WatchProcesses();
}

void HostModel::SessionAdded(sim::SessionId id, const std::wstring& deviceId, DWORD processId) {
    // Noted before any test, so that a later taking finds the session even if the library hears
    // nothing of it now.
    sessions.push_back(ModelSession{id, deviceId, processId});
    // Told only to the library's registration on the device whose sessions it took.
    if (!initialised || !certain || !applicationsTaken || FAILED(applicationsUnusable) ||
        applicationsDevice != deviceId || processId == 0) {
        return;
    }
    // Has to be asked before Follow adds the session. A second session of a process already
    // followed adds no message.
    const bool appears = !Follows(processId);
    Follow(sessions.back());
    if (appears) {
        PostApplicationList(ARDUNE_APPLICATION_ADDED, static_cast<LPARAM>(processId));
    }
    WatchProcesses();
}

void HostModel::ProcessEnded(DWORD processId) {
    // The process leaves the platform's table in any case. The rest happens only if the library
    // holds a watch made while the process was running.
    processes.erase(processId);
    const auto watch = watches.find(processId);
    if (!initialised || !certain || watch == watches.end() || !watch->second) {
        return;
    }
    // Its sessions stay as they are on the platform; the library lets go of them.
    watches.erase(watch);
    // Copied before the sessions are erased, since the list decides both which ones go and whether
    // there is a removal to tell.
    const std::vector<sim::SessionId> of = FollowedOf(processId);
    followedSessions.erase(
        std::remove_if(
            followedSessions.begin(), followedSessions.end(),
            [&](sim::SessionId id) { return std::find(of.begin(), of.end(), id) != of.end(); }),
        followedSessions.end());
    // One message for the process, however many sessions it had.
    if (!of.empty()) {
        PostApplicationList(ARDUNE_APPLICATION_REMOVED, static_cast<LPARAM>(processId));
    }
    WatchProcesses();
}

void HostModel::PostApplicationVolume(DWORD processId, WPARAM word) {
    for (const ApplicationRegistration& each : applicationRegistrations) {
        // A message of 0 means that the registration does not want this kind. The same entry can
        // still get the list changes.
        if (each.window != nullptr && each.volumeMessage != 0) {
            Post(each.window, each.volumeMessage, word, static_cast<LPARAM>(processId));
        }
    }
}

// The process id is 0 when the whole list changed and no single process is meant.
void HostModel::PostApplicationList(WPARAM change, LPARAM processId) {
    for (const ApplicationRegistration& each : applicationRegistrations) {
        if (each.window != nullptr && each.listMessage != 0) {
            Post(each.window, each.listMessage, change, processId);
        }
    }
}

// --- Messages -----------------------------------------------------------------------------------

void HostModel::VolumeChanged(const std::wstring& id) {
    // For a change made outside the library's own calls; the setters above predict theirs through
    // FanOut directly.
    if (initialised && certain) {
        FanOut(id);
    }
}

// One change can be told by two ways: through the callback on the followed output, and through the
// controller held for the device by its id. If both are on the same device, a window registered in
// both lists gets two messages.
void HostModel::FanOut(const std::wstring& deviceId) {
    if (Find(deviceId) == nullptr) {
        return;
    }
    const WPARAM parameter = VolumeParameter(sim.Endpoint(deviceId));
    // Compares with callbackOn and not with device, because after a default change handed to the
    // host the callback is still on the old device.
    if (callbackOn && *callbackOn == deviceId) {
        PostToEach(registrations, parameter, 0);
    }
    if (const auto byId = held.find(deviceId); byId != held.end() && byId->second.ready) {
        PostToEach(deviceRegistrations[deviceId], parameter, 0);
    }
}

void HostModel::PostToEach(const Registrations& to, WPARAM wParam, LPARAM lParam) {
    for (const auto& [window, message] : to) {
        // A registration with a null window or a message of 0 is kept in its list but gets
        // nothing.
        if (window != nullptr && message != 0) {
            Post(window, message, wParam, lParam);
        }
    }
}

// Shared by the lists of devices and of device changes. Removes every copy of the pair, or the
// whole list for the every-message value.
void HostModel::Remove(Registrations& from, HWND window, UINT message) {
    if (message == kEveryMessage) {
        from.clear();
        return;
    }
    from.erase(std::remove(from.begin(), from.end(), std::make_pair(window, message)), from.end());
}

void HostModel::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A post to a window that is gone fails and leaves nothing; one without a window goes to the
    // posting thread's own queue.
    if (window == nullptr || IsLive(window)) {
        predicted.push_back(ExpectedMessage{window, message, wParam, lParam});
    }
}

namespace {

bool IsVolumeParameter(const sim::PostedMessage& m) {
    // The level is at most 100, the mute word 0 or 1, and nothing may stand above the low 32 bits.
    // The cast comes first because a shift by 32 is not defined where WPARAM itself has 32 bits.
    return m.lParam == 0 && LOWORD(m.wParam) <= 100 && HIWORD(m.wParam) <= 1 &&
           (static_cast<unsigned long long>(m.wParam) >> 32) == 0;
}

bool IsApplicationVolume(const sim::PostedMessage& m) {
    // The same word as for a device, but lParam must carry a process id, which is never 0.
    return m.lParam != 0 && LOWORD(m.wParam) <= 100 && HIWORD(m.wParam) <= 1 &&
           (static_cast<unsigned long long>(m.wParam) >> 32) == 0;
}

bool IsApplicationListChange(const sim::PostedMessage& m) {
    // An added or removed application names its process; a change of the whole list names none.
    return ((m.wParam == ARDUNE_APPLICATION_ADDED || m.wParam == ARDUNE_APPLICATION_REMOVED) &&
            m.lParam != 0) ||
           (m.wParam == ARDUNE_APPLICATIONS_CHANGED && m.lParam == 0);
}

bool IsDeviceChange(const sim::PostedMessage& m) {
    // Takes each value from added to renamed, so a new kind of change outside that range would
    // have to be allowed here.
    return m.wParam >= ARDUNE_DEVICE_ADDED && m.wParam <= ARDUNE_DEVICE_RENAMED &&
           (m.lParam == ARDUNE_SIDE_OUTPUT || m.lParam == ARDUNE_SIDE_MICROPHONE);
}

}  // namespace

// Judges the messages posted since the last call, first each by itself and then all against the
// prediction. The registrations of this moment are used, so it has to run before an unregistration
// or DeInit takes away the list that an earlier message belongs to.
void HostModel::CheckMessages() {
    const std::vector<sim::PostedMessage> all = sim.AllMessages();
    // Relies on sim's list only growing between calls, as messagesSeen is an offset into it.
    std::vector<sim::PostedMessage> fresh(all.begin() + static_cast<long>(messagesSeen), all.end());
    messagesSeen = all.size();
    const auto registered = [](const Registrations& list, const sim::PostedMessage& m) {
        return m.window != nullptr && m.message != 0 &&
               std::find(list.begin(), list.end(), std::make_pair(m.window, m.message)) !=
                   list.end();
    };
    for (const sim::PostedMessage& m : fresh) {
        // The message to the target carries no data: both parameters must be 0.
        const bool toTarget = target && m.window == target->first && m.message == target->second &&
                              m.wParam == 0 && m.lParam == 0;
        const bool toRegistration = registered(registrations, m) && IsVolumeParameter(m);
        const bool toDevice =
            IsVolumeParameter(m) &&
            std::any_of(deviceRegistrations.begin(), deviceRegistrations.end(),
                        [&](const auto& byId) { return registered(byId.second, m); });
        const bool toChanges = registered(changeRegistrations, m) && IsDeviceChange(m);
        const bool toApplications = std::any_of(
            applicationRegistrations.begin(), applicationRegistrations.end(),
            [&](const ApplicationRegistration& each) {
                return m.window != nullptr && m.window == each.window && m.message != 0 &&
                       ((m.message == each.volumeMessage && IsApplicationVolume(m)) ||
                        (m.message == each.listMessage && IsApplicationListChange(m)));
            });
        // Checked even when a fault has made the prediction useless: no message may go to a
        // stranger or carry parameters that its kind does not allow.
        Expect(toTarget || toRegistration || toDevice || toChanges || toApplications,
               "a message to neither a registration nor the target, or ill formed");
    }
    if (certain) {
        // Compared without their order: which controller's callback the platform calls first,
        // when two follow the same device, is the platform's affair.
        std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> posted;
        std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> expected;
        for (const sim::PostedMessage& m : fresh) {
            posted.emplace_back(m.window, m.message, m.wParam, m.lParam);
        }
        for (const ExpectedMessage& m : predicted) {
            expected.emplace_back(m.window, m.message, m.wParam, m.lParam);
        }
        // Sorting leaves duplicates in place, so a message posted twice but expected once is still
        // a difference.
        std::sort(posted.begin(), posted.end());
        std::sort(expected.begin(), expected.end());
        std::ostringstream text;
        text << "posted " << fresh.size() << " messages, the model expected " << predicted.size();
        // Equal numbers would make the text read like a match, so it says that the messages
        // themselves differ.
        if (posted.size() == expected.size()) {
            text << ", not the same";
        }
        Expect(posted == expected, text.str());
    }
    // Cleared even when nothing was compared, so that old predictions do not count against the
    // next step.
    predicted.clear();
}

}  // namespace ardune::fuzzing
