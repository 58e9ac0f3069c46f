// Scenarios of every device by its id, against the host's own fake audio system: the lists of each
// side and the default's id, the level, mute state and name of a device that is not the default,
// its own registrations, a device that goes away and comes back, one that is added after it was
// registered, the device-changes messages, unregistration, bad ids, and a teardown that gives back
// everything the library took on the devices.
#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Ardune.h"
#include "ArduneLibrary.h"
#include "Check.h"
#include "Expectations.h"
#include "HostWindow.h"
#include "Scenarios.h"
#include "WineAudio.h"
#include "fake/FakeSetUp.h"

namespace e2e {

namespace {

// Two ids, so that the two windows of the device-changes scenario can be told apart by message as
// well as by handle: CheckDeviceChanges fails on a message with an id other than the one its
// window was registered with.
constexpr UINT kDeviceChangesMessage = WM_APP + 4;
constexpr UINT kOtherDeviceChangesMessage = WM_APP + 5;

// An id that the fake never had.
constexpr wchar_t kUnknownId[] = L"{fake}.nowhere";

// PKEY_AudioEndpoint_FormFactor, a property of a device that is not its name.
constexpr PROPERTYKEY kFormFactorKey = {
    {0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 0};

// A borrowed pointer for the library's C-style exports. Callers pass it straight into the one call
// that needs it and neither keep nor free it.
const wchar_t* IdOf(FakeDevice& device) {
    return device.Id().c_str();
}

// Half a level to either side, with both ends excluded. Levels are whole hundredths, so
// neighbouring ones cannot be confused: for 0.77 a scalar of 0.766 passes and 0.78 does not. Exact
// equality would fail on the rounding of a level to a float.
bool Near(float scalar, float expected) {
    return scalar > expected - 0.005f && scalar < expected + 0.005f;
}

// Reads the scalar from the fake device itself and not through the library, so it proves which
// device a call reached. A library that set the wrong device and read the same wrong one back
// would still fail here.
void CheckScalar(FakeDevice& device, float expected, const std::string& when) {
    const float scalar = device.Volume().Scalar();
    Check(Near(scalar, expected), device.Name() + " has the scalar " + std::to_string(expected) +
                                      " " + when + ", not " + std::to_string(scalar));
}

void CheckDeviceLevel(ArduneLibrary& library, FakeDevice& device, unsigned expected,
                      const std::string& when) {
    // Starting from kUnwritten shows up a call that answers 1 without writing its place: the first
    // check passes then, and the second one fails.
    unsigned level = kUnwritten;
    CheckEqual(library.GetDeviceVolumeLevel(IdOf(device), &level), 1,
               "GetDeviceVolumeLevel of the " + device.Name() + " " + when);
    CheckEqual(level, expected, "the level of the " + device.Name() + " " + when);
}

void CheckDeviceMute(ArduneLibrary& library, FakeDevice& device, int expected,
                     const std::string& when) {
    // The same marker as for a level, cast because the mute state is an int. Callers expect
    // exactly 0 or 1 here, also after a device was muted with another non-zero value.
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetDeviceMute(IdOf(device), &mute), 1,
               "GetDeviceMute of the " + device.Name() + " " + when);
    CheckEqual(mute, expected, "the mute state of the " + device.Name() + " " + when);
}

// The level of a device that has just come back: while the library takes it again a call answers
// ARDUNE_E_REBUILDING, and one a moment later finds it.
void CheckDeviceLevelOnceTaken(ArduneLibrary& library, FakeDevice& device, unsigned expected,
                               const std::string& when) {
    unsigned level = kUnwritten;
    int result = 0;
    // Polls in steps of 10 ms. Only the sleeps are counted, so the time taken by the calls comes
    // on top of kArrivalTimeoutMs. When the time runs out, result is still 0 and the check after
    // the loop reports it.
    for (DWORD waited = 0; waited < kArrivalTimeoutMs; waited += 10) {
        result = library.GetDeviceVolumeLevel(IdOf(device), &level);
        // Ends on success, and also on a refusal for another reason: only ARDUNE_E_REBUILDING is
        // expected to pass by itself, so waiting on would merely delay the failure. The reason is
        // asked for only after a call that did not answer 1.
        if (result == 1 || library.GetLastResult() != ARDUNE_E_REBUILDING) {
            break;
        }
        Sleep(10);
    }
    CheckEqual(result, 1, "GetDeviceVolumeLevel of the " + device.Name() + " " + when);
    CheckEqual(level, expected, "the level of the " + device.Name() + " " + when);
}

// Must follow the refused call with no other library call in between, since it reads the reason of
// the last one. Both sides go through unsigned, so that they are compared with the same signedness
// and a failure prints both in the same form.
void CheckReasonIs(ArduneLibrary& library, int expected, const std::string& what) {
    CheckEqual(static_cast<unsigned>(library.GetLastResult()), static_cast<unsigned>(expected),
               "GetLastResult after " + what);
}

// Pointers, because an initializer_list cannot hold references. The order given is part of the
// expectation: CheckList compares the vectors element by element, so the same ids in another order
// fail.
std::vector<std::wstring> IdsOf(std::initializer_list<FakeDevice*> devices) {
    std::vector<std::wstring> ids;
    for (FakeDevice* device : devices) {
        ids.push_back(device->Id());
    }
    return ids;
}

// Two ids a and b become "[a, b]", and an empty list becomes "[]", which keeps it visible in a
// failure's text.
std::string Describe(const std::vector<std::wstring>& ids) {
    std::string text;
    for (const std::wstring& id : ids) {
        text += (text.empty() ? "" : ", ") + Narrow(id);
    }
    return "[" + text + "]";
}

// The list as a host reads it, and the edges of its buffer: exactly the room it needs (the ids
// and both NULs, nothing written beyond), one character short (0, nothing written, the size
// still told), and a null list with a capacity above 0.
void CheckList(ArduneLibrary& library, int microphone, const std::vector<std::wstring>& expected,
               const std::string& when) {
    // Runs five calls against one expected list: the plain reading, then room to spare, one
    // character short, no list, and no place for the size. The later calls rely on the buffer and
    // size being reset between them, so their order matters.
    const std::string call = "ListDevices(" + std::to_string(microphone) + ") " + when;
    const std::vector<std::wstring> ids = ListedIds(library, microphone, when);
    Check(ids == expected, call + " lists " + Describe(ids) + ", expected " + Describe(expected));
    // Builds the exact characters the library must write: each id followed by its NUL, then one
    // more NUL that ends the list. Ids of 3 and 4 characters make 4 + 5 + 1 = 10 characters, and
    // an empty list makes 1. The wstring holds the inner NULs and counts them in its size.
    std::wstring joined;
    for (const std::wstring& id : expected) {
        joined += id;
        joined.push_back(L'\0');
    }
    joined.push_back(L'\0');
    const unsigned size = static_cast<unsigned>(joined.size());

    // Two characters more than the list needs, all set to a marker. After the call the last two
    // must still be L'x', which shows that the library stops at the size it reports and does not
    // fill the capacity it was given.
    std::vector<wchar_t> list(size + 2, L'x');
    unsigned needed = kUnwritten;
    CheckEqual(library.ListDevices(microphone, list.data(), size + 2, &needed), 1,
               call + " with room to spare");
    CheckEqual(needed, size, call + ": the size with room to spare");
    // The length is passed explicitly because the list contains NULs: a wstring built from the
    // pointer alone would stop after the first id and miss a difference in the others.
    Check(std::wstring(list.data(), size) == joined && list[size] == L'x' && list[size + 1] == L'x',
          call + " writes the ids and both NULs, and nothing beyond");

    // Wipes the list written by the call before, so that a character that is not L'x' after the
    // next call can only come from that call.
    std::fill(list.begin(), list.end(), L'x');
    needed = kUnwritten;
    // For an empty list the size is 1, so this call passes a real place with a capacity of 0. It
    // must still be refused as too small and tell the size 1, and not be taken for a success with
    // nothing to write.
    CheckEqual(library.ListDevices(microphone, list.data(), size - 1, &needed), 0,
               call + " one character short");
    CheckReasonIs(library, ARDUNE_E_BUFFER_TOO_SMALL, call + " one character short");
    CheckEqual(needed, size, call + ": the size, told also when it did not fit");
    Check(std::all_of(list.begin(), list.end(), [](wchar_t c) { return c == L'x'; }),
          call + " one character short writes nothing");

    // Reset because the call before has just written the size. The two refusals differ here: a
    // buffer that is too small still tells the size, a null list with a capacity leaves it alone.
    needed = kUnwritten;
    CheckEqual(library.ListDevices(microphone, nullptr, 8, &needed), 0,
               call + " into no list with a capacity of 8");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, call + " into no list with a capacity of 8");
    CheckEqual(needed, kUnwritten, call + " into no list leaves the size unwritten");
    // The capacity is enough this time, so the missing place for the size is the only ground for
    // refusing.
    CheckEqual(library.ListDevices(microphone, list.data(), size, nullptr), 0,
               call + " with no place for the size");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, call + " with no place for the size");
    // The first character is enough: the buffer has held only markers since it was refilled, and a
    // list, even an empty one, would begin by replacing it.
    Check(list[0] == L'x', call + " with no place for the size writes no list");
}

// The default's id read with exactly its room, and refused one character short.
void CheckDefaultId(ArduneLibrary& library, int microphone, FakeDevice& expected,
                    const std::string& when) {
    const std::string call = "GetDefaultDeviceId(" + std::to_string(microphone) + ") " + when;
    Check(DefaultId(library, microphone, when) == expected.Id(),
          call + " gives the id of the " + expected.Name());
    // The id and its NUL. An id of 5 characters gives 6, in a buffer of 7 whose last character,
    // id[6], is the marker that must survive.
    const unsigned fits = static_cast<unsigned>(expected.Id().size()) + 1;
    std::vector<wchar_t> id(fits + 1, L'x');
    CheckEqual(library.GetDefaultDeviceId(microphone, id.data(), fits), 1,
               call + " with exactly the room");
    Check(std::wstring(id.data()) == expected.Id() && id[fits] == L'x',
          call + " writes the id and its NUL, and nothing beyond");
    std::fill(id.begin(), id.end(), L'x');
    // Room for all of the id but not for its NUL. The library must refuse and not hand over an id
    // that is cut short or unterminated, since a host would pass it on to the functions that take
    // an id.
    CheckEqual(library.GetDefaultDeviceId(microphone, id.data(), fits - 1), 0,
               call + " one character short");
    CheckReasonIs(library, ARDUNE_E_BUFFER_TOO_SMALL, call + " one character short");
    Check(id[0] == L'x', call + " one character short writes nothing");
}

// --- The lists, the defaults and the names ------------------------------------------------------

// Between a default-device message and its hand-off (of a switch to the fourth, which the lists'
// scenario added), the default's id is already the new device's, while the default's own functions
// wait for the hand-off and a device named by its id is reached as before.
void DefaultIdDuringHandOff(FakeSetUp& fake) {
    // Runs on the fake that ListsDefaultsAndNames leaves behind, after its DeInit: the fourth
    // output has been added and is active there, which the switch below needs.
    ArduneLibrary& library = fake.library;
    FakeAudio& audio = fake.audio;
    HostWindow target;  // which never answers
    // The scenario before ended with the second as the default, so the first is put back before
    // InitEx to give the switch a known start. No microphone is active or the default at this
    // point, and InitEx must answer 1 all the same.
    audio.Enumerator().SetDefault(&audio.First(), false);
    CheckEqual(library.InitEx(target.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
    CheckDefaultId(library, 0, audio.First(), "before the switch");
    audio.Enumerator().SetDefault(&audio.Fourth(), true);
    // The message opens the interval under test. It lasts until the host calls
    // OnDefaultDeviceChanged, which this function never does, so the checks below cannot race with
    // the end of it.
    Check(target.WaitFor(kDefaultDeviceMessage, 1, kArrivalTimeoutMs),
          "the default-device message");
    audio.WaitForReports();
    unsigned level = kUnwritten;
    // The default's functions must refuse here: they may neither answer for the old device, which
    // is no longer the default, nor for the new one, which the host has not taken over yet.
    CheckEqual(library.GetVolumeLevel(&level), 0, "GetVolumeLevel before the hand-off");
    CheckReasonIs(library, ARDUNE_E_HAND_OFF_PENDING, "GetVolumeLevel before the hand-off");
    CheckDefaultId(library, 0, audio.Fourth(), "before the hand-off");
    // The first is the device that has just stopped being the default. Naming it by its id must
    // not depend on the hand-off, and 50 is the level that the fake gave it.
    CheckDeviceLevel(library, audio.First(), 50, "by its id before the hand-off");
    // The teardown comes while the hand-off is still pending, so the check after it also covers
    // whatever the library holds for a switch that was never completed.
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

void ListsDefaultsAndNames() {
    // One fake is used throughout, and each step builds on the state the one before it left: first
    // everything active, then a changed set of devices, then no microphone at all, and at last a
    // second initialisation in DefaultIdDuringHandOff.
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeAudio& audio = fake.audio;
    FakeEnumerator& enumerator = audio.Enumerator();
    CheckEqual(library.Init(), 1, "Init");

    CheckList(library, 0, IdsOf({&audio.First(), &audio.Second(), &audio.Third()}),
              "with every output active");
    CheckList(library, 1, IdsOf({&audio.FirstMicrophone(), &audio.SecondMicrophone()}),
              "with every microphone active");
    Check(ListedIds(library, 7, "(any side but 0 is the microphones')") ==
              IdsOf({&audio.FirstMicrophone(), &audio.SecondMicrophone()}),
          "ListDevices(7) lists the microphones");
    CheckDefaultId(library, 0, audio.First(), "at the start");
    CheckDefaultId(library, 1, audio.FirstMicrophone(), "at the start");
    CheckEqual(library.GetDefaultDeviceId(0, nullptr, ARDUNE_DEVICE_ID_CAPACITY), 0,
               "GetDefaultDeviceId(0) into no place");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, "GetDefaultDeviceId(0) into no place");

    // Pairs each device with the full name it was given, so that the loop compares whole wide
    // strings. A name that was shortened or converted on its way through the library would differ.
    const std::pair<FakeDevice*, const wchar_t*> names[] = {
        {&audio.First(), kFirstName},
        {&audio.Second(), kSecondName},
        {&audio.Third(), kThirdName},
        {&audio.FirstMicrophone(), kFirstMicrophoneName},
        {&audio.SecondMicrophone(), kSecondMicrophoneName},
    };
    for (const auto& [device, name] : names) {
        Check(NameById(library, IdOf(*device), "of the " + device->Name()) == name,
              "the name of the " + device->Name() + " by its id, every UTF-16 unit of it");
    }
    const std::wstring second = kSecondName;
    // The buffer has room for the NUL, but the capacity passed leaves it out. The call is
    // therefore one short by what it is told, while a library that wrote too much would still stay
    // inside the vector.
    std::vector<wchar_t> name(second.size() + 1, L'x');
    CheckEqual(library.GetDeviceNameById(IdOf(audio.Second()), name.data(),
                                         static_cast<unsigned>(second.size())),
               0, "GetDeviceNameById one character short");
    CheckReasonIs(library, ARDUNE_E_BUFFER_TOO_SMALL, "GetDeviceNameById one character short");
    Check(name[0] == L'x', "GetDeviceNameById one character short writes nothing");
    CheckEqual(library.GetDeviceNameById(IdOf(audio.Second()), nullptr, 8), 0,
               "GetDeviceNameById into no place");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, "GetDeviceNameById into no place");

    // Devices that stop being active leave the lists; one added and active joins its side in the
    // audio system's order.
    enumerator.ChangeState(audio.Third(), DEVICE_STATE_DISABLED);
    // The fourth is expected after the second, in the place that the disabled third has left free.
    // The second microphone goes as unplugged and not as disabled, so two different inactive
    // states are seen to leave the lists.
    enumerator.AddDevice(audio.Fourth());
    enumerator.ChangeState(audio.SecondMicrophone(), DEVICE_STATE_UNPLUGGED);
    audio.WaitForReports();
    CheckList(library, 0, IdsOf({&audio.First(), &audio.Second(), &audio.Fourth()}),
              "with the third disabled and the fourth added");
    CheckList(library, 1, IdsOf({&audio.FirstMicrophone()}), "with the second unplugged");

    // The default's id follows a switch that the library follows by itself; without a default
    // microphone there is none to give, and a side without an active device is a single NUL.
    enumerator.SetDefault(&audio.Second(), true);
    // Takes the default away before the last active microphone goes. The list and the default are
    // then checked apart: an empty list is a success with a single NUL, while a missing default is
    // a refusal with kNoSuchDevice.
    enumerator.SetDefaultCapture(nullptr, true);
    enumerator.ChangeState(audio.FirstMicrophone(), DEVICE_STATE_NOTPRESENT);
    audio.WaitForReports();
    CheckList(library, 1, {}, "with no microphone active");
    CheckDefaultId(library, 0, audio.Second(), "after a switch to the second");
    // Only the first character gets the marker, the rest of the array is zero. That is why the
    // check below looks at id[0] alone.
    wchar_t id[ARDUNE_DEVICE_ID_CAPACITY] = {L'x'};
    CheckEqual(library.GetDefaultDeviceId(1, id, ARDUNE_DEVICE_ID_CAPACITY), 0,
               "GetDefaultDeviceId(1) without a default microphone");
    CheckReasonIs(library, kNoSuchDevice, "GetDefaultDeviceId(1) without a default microphone");
    Check(id[0] == L'x', "GetDefaultDeviceId(1) without a default microphone writes nothing");

    library.DeInit();
    audio.CheckEverythingGivenBack();
    // Must come last and after DeInit: it initialises the same library again, this time with a
    // window for the default-device message, and needs the fourth output that was added above.
    DefaultIdDuringHandOff(fake);
}

// --- A device that is not the default, by its id -----------------------------------------------

// Bad ids and bad places answer 0 with their reason and leave the devices as they were.
void CheckBadInput(FakeSetUp& fake) {
    // Expects the state that NonDefaultDeviceById has reached: the library initialised, the third
    // at level 77, the fourth not yet added. It leaves the third disabled, so nothing that needs
    // that device can follow it.
    ArduneLibrary& library = fake.library;
    FakeDevice& third = fake.audio.Third();
    // An arbitrary word instead of a real window: both calls that take it must be refused for
    // their null id, so nothing is ever registered for it.
    const HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1234));
    CheckDeviceExportsRefused(library, nullptr, ARDUNE_E_NULL_PLACE, "with a null id");
    CheckEqual(library.RegisterDevice(nullptr, window, kVolumeMessage), 0,
               "RegisterDevice with a null id");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, "RegisterDevice with a null id");
    // A null id stands for every device only together with ARDUNE_ALL_MESSAGES, as the
    // unregistration scenario uses it. With one particular message it is refused, so a host that
    // lost its id does not silently remove registrations of other devices.
    CheckEqual(library.UnregisterDevice(nullptr, window, kVolumeMessage), 0,
               "UnregisterDevice with a null id and a message");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, "UnregisterDevice with a null id and a message");
    CheckDeviceExportsRefused(library, kUnknownId, kNoSuchDevice, "with an id the system lacks");
    // The fake owns this device but has not added it to the system, so its id must be answered
    // exactly like one that never existed.
    CheckDeviceExportsRefused(library, IdOf(fake.audio.Fourth()), kNoSuchDevice,
                              "with the id of a device not yet added");
    CheckEqual(library.GetDeviceVolumeLevel(IdOf(third), nullptr), 0,
               "GetDeviceVolumeLevel into no place");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, "GetDeviceVolumeLevel into no place");
    CheckEqual(library.GetDeviceMute(IdOf(third), nullptr), 0, "GetDeviceMute into no place");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, "GetDeviceMute into no place");
    // The first level above the range of 0 to 100.
    CheckEqual(library.SetDeviceVolumeLevel(IdOf(third), 101), 0, "SetDeviceVolumeLevel(101)");
    CheckReasonIs(library, ARDUNE_E_LEVEL_TOO_HIGH, "SetDeviceVolumeLevel(101)");
    // The largest unsigned value. Taken as a signed int it would be -1 and would pass a check that
    // only looks for more than 100, so the comparison has to be unsigned.
    CheckEqual(library.SetDeviceVolumeLevel(IdOf(third), 0xFFFFFFFFu), 0,
               "SetDeviceVolumeLevel(0xFFFFFFFF)");
    CheckReasonIs(library, ARDUNE_E_LEVEL_TOO_HIGH, "SetDeviceVolumeLevel(0xFFFFFFFF)");
    // The level is read twice, through the library and from the fake: a refused level must neither
    // be remembered by the library nor reach the device.
    CheckDeviceLevel(library, third, 77, "after the refused levels");
    CheckScalar(third, 0.77f, "after the refused levels");
    // A disabled device is known to the system, and not active.
    fake.audio.Enumerator().ChangeState(third, DEVICE_STATE_DISABLED);
    fake.audio.WaitForReports();
    // The reason differs from that of an unknown id, so a host can tell a device that may return
    // by a change of state from one that the system does not have.
    CheckDeviceExportsRefused(library, IdOf(third), ARDUNE_E_DEVICE_NOT_ACTIVE,
                              "with the id of a disabled device");
    // Only the fake can be asked now, as the library refuses to read the level of a disabled
    // device. The refused calls include setters, and none of them may have got through.
    CheckScalar(third, 0.77f, "after the calls on it while it was disabled");
}

void NonDefaultDeviceById() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeAudio& audio = fake.audio;
    FakeDevice& first = audio.First();
    FakeDevice& third = audio.Third();
    FakeDevice& secondMicrophone = audio.SecondMicrophone();
    CheckEqual(library.Init(), 1, "Init");

    CheckEqual(library.SetDeviceVolumeLevel(IdOf(third), 30), 1, "SetDeviceVolumeLevel(third, 30)");
    // Taken after the first call that named the third, which may have to activate it. The later
    // calls have to work with what that one obtained, so the count is compared again once they are
    // done.
    const long activations = third.Activations();
    CheckScalar(third, 0.3f, "after setting it by its id");
    // The first is the default output. Its unchanged 0.5 shows that the id was followed and the
    // call did not fall back to the default.
    CheckScalar(first, 0.5f, "while the third was set");
    CheckDeviceLevel(library, third, 30, "after setting it");
    CheckLevel(library, 50, "of the default output, the first, after the third was set");
    // Any value but 0 mutes. The 5 must come back as 1 from GetDeviceMute below, so the library
    // may not hand the caller's own number back.
    CheckEqual(library.SetDeviceMute(IdOf(third), 5), 1, "SetDeviceMute(third, 5)");
    Check(third.Volume().Muted() && !first.Volume().Muted(), "the third muted, the first not");
    CheckDeviceMute(library, third, 1, "after muting it");
    CheckMute(library, 0, "of the default output after the third was muted");
    // Muting a device that is already muted changes nothing on it, and still has to answer 1.
    CheckEqual(library.SetDeviceMute(IdOf(third), 5), 1, "SetDeviceMute(third, 5) again");
    CheckEqual(library.SetDeviceMute(IdOf(third), 0), 1, "SetDeviceMute(third, 0)");
    CheckDeviceMute(library, third, 0, "after unmuting it");
    // Changed behind the library's back. It must now give 77 and muted, and not the 30 and unmuted
    // that were last set through it.
    third.Volume().ChangeFromOutside(0.77f, true);
    CheckDeviceLevel(library, third, 77, "after another program's change");
    CheckDeviceMute(library, third, 1, "after another program's change");
    CheckEqual(third.Activations(), activations,
               "activations of the third by the calls after the first that named it");

    // The default output by its id is the same device as the default's own functions reach.
    CheckEqual(library.SetDeviceVolumeLevel(IdOf(first), 20), 1, "SetDeviceVolumeLevel(first, 20)");
    CheckLevel(library, 20, "of the default output after it was set by its id");
    CheckEqual(library.SetDeviceVolumeLevel(IdOf(secondMicrophone), 40), 1,
               "SetDeviceVolumeLevel(second microphone, 40)");
    CheckScalar(secondMicrophone, 0.4f, "after setting it by its id");
    CheckMicrophoneLevel(library, 50, "of the default microphone, the first");
    CheckEqual(library.SetDeviceMute(IdOf(secondMicrophone), 1), 1,
               "SetDeviceMute(second microphone, 1)");
    CheckDeviceMute(library, secondMicrophone, 1, "after muting it by its id");
    CheckMicrophoneMute(library, 0, "of the default microphone");

    // A switch of the default output moves the default's functions, not a device named by its id.
    audio.Enumerator().SetDefault(&audio.Second(), true);
    audio.WaitForReports();
    // The library was started with Init and not InitEx, so there is no window to tell and no
    // hand-off to wait for: the first call after the switch already goes to the second.
    CheckEqual(library.SetVolumeLevel(60), 1, "SetVolumeLevel(60) after a switch to the second");
    CheckScalar(audio.Second(), 0.6f, "after SetVolumeLevel(60)");
    // The 20 was set while the first was the default. It must still be found there by id,
    // untouched by the 60 that went to the new default.
    CheckDeviceLevel(library, first, 20, "now that it is not the default");
    CheckDeviceLevel(library, third, 77, "after the switch");
    CheckEqual(library.SetDeviceVolumeLevel(IdOf(first), 10), 1,
               "SetDeviceVolumeLevel(first, 10) after the switch");
    CheckScalar(first, 0.1f, "after it was set by its id, no longer the default");
    CheckLevel(library, 60, "of the default output, the second");

    // Comes last because it needs the third at 77 and then disables it.
    CheckBadInput(fake);
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// --- Each device's own registrations ------------------------------------------------------------

void OwnRegistrations() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeAudio& audio = fake.audio;
    // One window for each kind of registration, so that what a window receives shows which list it
    // was posted from. The third's and the default output's windows even share a message id and
    // are told apart only by the window.
    HostWindow thirdWindow;
    HostWindow secondWindow;
    HostWindow firstByIdWindow;
    HostWindow outputWindow;
    HostWindow microphoneByIdWindow;
    HostWindow microphoneWindow;
    CheckEqual(library.Init(), 1, "Init");
    CheckEqual(library.RegisterDevice(IdOf(audio.Third()), thirdWindow.Handle(), kVolumeMessage), 1,
               "RegisterDevice(third)");
    // The same pair a second time is not merged with the first: every change of the third is then
    // posted twice to this window.
    CheckEqual(library.RegisterDevice(IdOf(audio.Third()), thirdWindow.Handle(), kVolumeMessage), 1,
               "RegisterDevice(third) the same pair again");
    CheckEqual(
        library.RegisterDevice(IdOf(audio.Second()), secondWindow.Handle(), kOtherVolumeMessage), 1,
        "RegisterDevice(second)");
    // The first is now registered in two ways, by its id here and as the default output by
    // Register below. Both windows get its changes until the default moves, and after that only
    // this one does.
    CheckEqual(
        library.RegisterDevice(IdOf(audio.First()), firstByIdWindow.Handle(), kVolumeMessage), 1,
        "RegisterDevice(first), the default output, by its id");
    CheckEqual(library.Register(outputWindow.Handle(), kVolumeMessage), 1, "Register");
    CheckEqual(library.RegisterDevice(IdOf(audio.SecondMicrophone()), microphoneByIdWindow.Handle(),
                                      kVolumeMessage),
               1, "RegisterDevice(second microphone)");
    CheckEqual(library.RegisterMicrophone(microphoneWindow.Handle(), kVolumeMessage), 1,
               "RegisterMicrophone");

    audio.Third().Volume().ChangeFromOutside(0.3f, false);
    // The library's own change is posted like one from outside: the third's window expects 30
    // twice and then 40 twice, once for each registration of the pair.
    CheckEqual(library.SetDeviceVolumeLevel(IdOf(audio.Third()), 40), 1,
               "SetDeviceVolumeLevel(third, 40)");
    audio.Second().Volume().ChangeFromOutside(0.6f, true);
    audio.First().Volume().ChangeFromOutside(0.7f, false);
    audio.SecondMicrophone().Volume().ChangeFromOutside(0.2f, true);
    audio.FirstMicrophone().Volume().ChangeFromOutside(0.8f, false);
    // The changes so far have to be reported before the default moves. Otherwise the first's 70
    // could be handled after the switch and be missing at the default output's window.
    audio.WaitForReports();
    // A switch of the default output takes the output's registrations to the second; those by id
    // stay with their devices.
    audio.Enumerator().SetDefault(&audio.Second(), true);
    // Lets the library finish the move to the second before the next changes, so that it is
    // settled which device the default output's list belongs to when they arrive.
    audio.WaitForReports();
    // After the switch the first's 15 must reach only its window by id, while the second's 65 must
    // reach both the second's own window and the default output's.
    audio.First().Volume().ChangeFromOutside(0.15f, true);
    audio.Second().Volume().ChangeFromOutside(0.65f, false);
    audio.WaitForReports();
    // A quiet while before counting. The checks below expect exact lists, so a message too many
    // must have had time to arrive.
    Sleep(kQuietPeriodMs);

    CheckVolumeMessages(thirdWindow, kVolumeMessage,
                        {VolumeWord(30, false), VolumeWord(30, false), VolumeWord(40, false),
                         VolumeWord(40, false)},
                        "the third's window, registered twice");
    CheckVolumeMessages(secondWindow, kOtherVolumeMessage,
                        {VolumeWord(60, true), VolumeWord(65, false)}, "the second's window");
    CheckVolumeMessages(firstByIdWindow, kVolumeMessage,
                        {VolumeWord(70, false), VolumeWord(15, true)},
                        "the first's window, which stays with it after the switch");
    // The 70 came from the first and the 65 from the second. The second's 60, from before the
    // switch, and the first's 15, from after it, must both be missing here.
    CheckVolumeMessages(outputWindow, kVolumeMessage,
                        {VolumeWord(70, false), VolumeWord(65, false)},
                        "the default output's window, which follows the switch");
    CheckVolumeMessages(microphoneByIdWindow, kVolumeMessage, {VolumeWord(20, true)},
                        "the second microphone's window");
    CheckVolumeMessages(microphoneWindow, kVolumeMessage, {VolumeWord(80, false)},
                        "the default microphone's window");
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// --- A device that goes away and comes back -----------------------------------------------------

struct Departure {
    // Added in brackets to the text of each check, so that a failure names the row it belongs to.
    const char* name;
    // The device that goes, and the one that the platform makes the default output meanwhile.
    FakeDevice& (FakeAudio::*device)();
    // Member functions and not devices, because each row runs against a fake of its own, which
    // exists only once GoAndComeBack has made it.
    FakeDevice& (FakeAudio::*defaultMeanwhile)();
    // Whether it goes as removed (OnDeviceRemoved, then OnDeviceAdded) rather than not present
    // (OnDeviceStateChanged both ways).
    bool removed;
};

// The first two rows take the same device away in both manners while the default stays with the
// first. The last takes the default output itself, so the registrations by id have to wait for
// their device although the default has moved on to another.
const Departure kDepartures[] = {
    {"the third, not present", &FakeAudio::Third, &FakeAudio::First, false},
    {"the third, removed", &FakeAudio::Third, &FakeAudio::First, true},
    {"the first, the default output, not present", &FakeAudio::First, &FakeAudio::Second, false},
};

// Moves the default before the device goes, so that the system is never left with a default that
// is not there. For the rows of the third this names the first, which is the default already.
void GoAway(FakeSetUp& fake, const Departure& departure, FakeDevice& device) {
    fake.audio.Enumerator().SetDefault(&(fake.audio.*departure.defaultMeanwhile)(), false);
    if (departure.removed) {
        fake.audio.Enumerator().RemoveDevice(device);
    } else {
        fake.audio.Enumerator().ChangeState(device, DEVICE_STATE_NOTPRESENT);
    }
    fake.audio.WaitForReports();
}

// Undoes the departure in the manner in which it was made. The default stays where GoAway put it,
// so in the row of the first that device comes back as an ordinary one and the second remains the
// default output.
void ComeBack(FakeSetUp& fake, const Departure& departure, FakeDevice& device) {
    if (departure.removed) {
        fake.audio.Enumerator().AddDevice(device);
    } else {
        fake.audio.Enumerator().ChangeState(device, DEVICE_STATE_ACTIVE);
    }
    fake.audio.WaitForReports();
}

void GoAndComeBack(const Departure& departure) {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeDevice& device = (fake.audio.*departure.device)();
    // A bystander that is registered and read by its id too. In the row of the first it also
    // becomes the default output, which must not bring its window any message.
    FakeDevice& other = fake.audio.Second();
    const std::string as = std::string(" (") + departure.name + ")";
    Note(departure.name);
    HostWindow first;
    HostWindow second;
    HostWindow otherWindow;
    CheckEqual(library.Init(), 1, "Init" + as);
    CheckEqual(library.RegisterDevice(IdOf(device), first.Handle(), kVolumeMessage), 1,
               "RegisterDevice, the first window" + as);
    CheckEqual(library.RegisterDevice(IdOf(device), second.Handle(), kOtherVolumeMessage), 1,
               "RegisterDevice, the second window" + as);
    CheckEqual(library.RegisterDevice(IdOf(other), otherWindow.Handle(), kVolumeMessage), 1,
               "RegisterDevice of another device" + as);
    CheckDeviceLevel(library, device, 50, "before it goes" + as);
    // Gives the later count of 0 its meaning: without a callback beforehand, finding none while
    // the device is gone would prove nothing.
    Check(device.Volume().CallbackCount() > 0, "the library listens to the device" + as);

    GoAway(fake, departure, device);
    // A removed device is no longer known by its id, whereas one that is not present is still
    // known but not active. The same exports have to refuse both, each with its own reason.
    const int reason = departure.removed ? kNoSuchDevice : ARDUNE_E_DEVICE_NOT_ACTIVE;
    CheckDeviceExportsRefused(library, IdOf(device), reason, "while it is gone" + as);
    CheckEqual(device.Volume().CallbackCount(), 0u, "callbacks left on it while it is gone" + as);
    // The last references may be released a little after the reports are through, so these three
    // checks wait for a limited time instead of looking once. A device that is gone must be let go
    // of now, and not only at the teardown.
    Check(device.Volume().GivenBackWithin(kArrivalTimeoutMs), "its volume control given back" + as);
    Check(device.GivenBackWithin(kArrivalTimeoutMs), "the device given back" + as);
    Check(device.Properties().GivenBackWithin(kArrivalTimeoutMs),
          "its property store given back" + as);
    CheckDeviceLevel(library, other, 50, "while the device is gone" + as);
    // Changed while it is away, by another program: what it comes back with.
    device.Volume().ChangeFromOutside(0.4f, true);

    ComeBack(fake, departure, device);
    // The return itself is posted as a volume message, once to each registration and without a new
    // call of RegisterDevice, so the host learns the state that the device came back with.
    Check(first.WaitFor(kVolumeMessage, 1, kArrivalTimeoutMs) &&
              second.WaitFor(kOtherVolumeMessage, 1, kArrivalTimeoutMs),
          "a message to each registration when it comes back" + as);
    // The message may arrive while the library is still taking the device again, so the first
    // reading goes through the helper that allows for that. From then on the plain checks will do.
    CheckDeviceLevelOnceTaken(library, device, 40, "once it is back" + as);
    CheckDeviceMute(library, device, 1, "once it is back" + as);
    // The message for the return could be sent without listening to the device again. This second
    // change shows that the callback is really back in place.
    device.Volume().ChangeFromOutside(0.55f, false);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    // Exactly two words for each window: 40 and muted for the return, then 55 and unmuted for the
    // change after it. The change made while the device was away must not be posted on its own as
    // well, which would give 40 twice.
    CheckVolumeMessages(first, kVolumeMessage, {VolumeWord(40, true), VolumeWord(55, false)},
                        "the first window" + as);
    CheckVolumeMessages(second, kOtherVolumeMessage, {VolumeWord(40, true), VolumeWord(55, false)},
                        "the second window" + as);
    CheckEqual(otherWindow.Received().size(), 0u, "messages at the other device's window" + as);
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

void GoesAwayAndComesBack() {
    for (const Departure& departure : kDepartures) {
        GoAndComeBack(departure);
    }
}

// --- An id registered before its device is there ------------------------------------------------

void AddedAfterRegistration() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeAudio& audio = fake.audio;
    FakeDevice& fourth = audio.Fourth();
    HostWindow window;
    HostWindow changes;
    CheckEqual(library.Init(), 1, "Init");
    // Registering takes an id that the system does not know and answers 1, while the calls that
    // need the device itself refuse the same id just below. The registration is kept until the
    // device turns up.
    CheckEqual(library.RegisterDevice(IdOf(fourth), window.Handle(), kVolumeMessage), 1,
               "RegisterDevice of a device the system does not have yet");
    CheckDeviceExportsRefused(library, IdOf(fourth), kNoSuchDevice, "before it is added");
    CheckEqual(library.RegisterDeviceChanges(changes.Handle(), kDeviceChangesMessage), 1,
               "RegisterDeviceChanges");

    // Plugged in for the first time: the platform adds it, then makes it active.
    fourth.SetState(DEVICE_STATE_UNPLUGGED);
    // Set before the device is added, when the library cannot be listening to it. The 35 found
    // later must therefore have been read from the device on its arrival.
    fourth.Volume().ChangeFromOutside(0.35f, false);
    audio.Enumerator().AddDevice(fourth);
    audio.WaitForReports();
    // The reason has moved from kNoSuchDevice to ARDUNE_E_DEVICE_NOT_ACTIVE: the id is known now,
    // but there is still nothing to control.
    CheckDeviceExportsRefused(library, IdOf(fourth), ARDUNE_E_DEVICE_NOT_ACTIVE,
                              "once added, before it is active");
    audio.Enumerator().ChangeState(fourth, DEVICE_STATE_ACTIVE);
    audio.WaitForReports();
    CheckDeviceLevelOnceTaken(library, fourth, 35, "once it is active");
    // Gives a message about the arrival time to come in. If it came after the count below was
    // taken, it would be mistaken for the device's change.
    Sleep(kQuietPeriodMs);
    CheckList(library, 0, IdsOf({&audio.First(), &audio.Second(), &audio.Third(), &fourth}),
              "once the fourth is active");
    const std::size_t before = window.Received().size();
    fourth.Volume().ChangeFromOutside(0.45f, true);
    audio.WaitForReports();
    // Waits for one message more than were there already, so that it does not end at once on a
    // message that was posted for the arrival.
    Check(window.WaitFor(kVolumeMessage, before + 1, kArrivalTimeoutMs),
          "the device's change reaches the registration made before it was there");
    Sleep(kQuietPeriodMs);
    // Its arrival may be told with its state, as a return is; its change must be heard.
    std::vector<WPARAM> expected;
    // Both outcomes are accepted. With no message for the arrival the window must hold only 45 and
    // muted, with one it must hold 35 and unmuted first and then that.
    if (before == 1) {
        Note("its arrival was posted with its state");
        expected.push_back(VolumeWord(35, false));
    }
    Check(before <= 1, "at most one message for its arrival: " + std::to_string(before));
    expected.push_back(VolumeWord(45, true));
    CheckVolumeMessages(window, kVolumeMessage, expected, "the window registered before");
    // The addition is told although the device is still unplugged, and its becoming active is told
    // once more. The level changes on it must not appear here.
    CheckEqual(changes.CountOf(kDeviceChangesMessage), 2u,
               "device-changes messages: one for its addition, one for its becoming active");
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// --- The device-changes messages ----------------------------------------------------------------

struct DeviceChange {
    // The two words of the posted message as the library sends them: what happened in the wParam,
    // the side it happened on in the lParam.
    WPARAM what;
    LPARAM side;
};

// Prints the bare numbers of both words, such as "(2, 1)" for a wParam of 2 and an lParam of 1.
std::string Describe(const DeviceChange& change) {
    return "(" + std::to_string(change.what) + ", " + std::to_string(change.side) + ")";
}

void CheckDeviceChanges(const HostWindow& window, UINT id,
                        const std::vector<DeviceChange>& expected, const std::string& who) {
    // A message with another id fails at once and is left out of the comparison, so that one stray
    // message does not shift all the others out of place.
    std::vector<DeviceChange> found;
    for (const ReceivedMessage& message : window.Received()) {
        if (Check(message.id == id, who + " got message " + std::to_string(message.id))) {
            found.push_back({message.wParam, message.lParam});
        }
    }
    std::string seen;
    for (const DeviceChange& change : found) {
        seen += Describe(change) + " ";
    }
    Note(who + ": " + seen);
    // Without equal sizes the loop below would read past the end of the shorter list. The words
    // seen have been noted before, so the difference can still be found in the output.
    if (!CheckEqual(found.size(), expected.size(), "device-changes messages at " + who)) {
        return;
    }
    for (std::size_t index = 0; index < found.size(); ++index) {
        Check(
            found[index].what == expected[index].what && found[index].side == expected[index].side,
            who + "'s message " + std::to_string(index) + ": " + Describe(found[index]) +
                ", expected " + Describe(expected[index]));
    }
}

void DeviceChangesMessages() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeAudio& audio = fake.audio;
    FakeEnumerator& enumerator = audio.Enumerator();
    HostWindow changes;
    HostWindow twice;
    HostWindow listener;
    CheckEqual(library.Init(), 1, "Init");
    CheckEqual(library.RegisterDeviceChanges(changes.Handle(), kDeviceChangesMessage), 1,
               "RegisterDeviceChanges");
    // This window uses a message of its own and registers the pair twice, so it must get every
    // message of the first window two times.
    CheckEqual(library.RegisterDeviceChanges(twice.Handle(), kOtherDeviceChangesMessage), 1,
               "RegisterDeviceChanges of the other window");
    CheckEqual(library.RegisterDeviceChanges(twice.Handle(), kOtherDeviceChangesMessage), 1,
               "RegisterDeviceChanges of the other window, the same pair again");
    CheckEqual(library.Register(listener.Handle(), kVolumeMessage), 1, "Register");

    // Makes one report and waits until it is through before the next. The messages then come in
    // the order of the calls below, which the expected list relies on, and no two changes can be
    // taken as one.
    const auto each = [&](auto report) {
        report();
        audio.WaitForReports();
    };
    // Being active is what counts for a host: a device that is disabled is told as removed and one
    // that is enabled again as added, although the system has known it all the time.
    each([&] { enumerator.ChangeState(audio.Third(), DEVICE_STATE_DISABLED); });
    each([&] { enumerator.ChangeState(audio.Third(), DEVICE_STATE_ACTIVE); });
    each([&] { enumerator.ChangeState(audio.SecondMicrophone(), DEVICE_STATE_UNPLUGGED); });
    each([&] { enumerator.ChangeState(audio.SecondMicrophone(), DEVICE_STATE_ACTIVE); });
    each([&] { enumerator.Rename(audio.Second(), L"Kitchen Speakers"); });
    // A name with a character outside ASCII, which is read back below and has to survive the way
    // through the library unchanged.
    each([&] { enumerator.Rename(audio.FirstMicrophone(), L"Desk Microphone \u266B"); });
    // Not posted: another property, the defaults of the other roles.
    each([&] { enumerator.ReportPropertyChanged(audio.Second(), kFormFactorKey); });
    // Four reports each: one of them is the default that the library follows.
    each([&] { enumerator.SetDefault(&audio.Second(), true); });
    each([&] { enumerator.SetDefaultCapture(&audio.SecondMicrophone(), true); });
    // The third was known when the list was registered: its removal is told with its side.
    each([&] { enumerator.RemoveDevice(audio.Third()); });
    // Nothing is posted for this one: the id was never known, so there is no side to tell. The
    // removal in the expected list after the two changes of default is that of the third.
    each([&] { enumerator.ReportRemoved(kUnknownId); });
    each([&] { enumerator.AddDevice(audio.Fourth()); });
    Sleep(kQuietPeriodMs);

    // Ten messages for the twelve reports above, in the same order. The changed property that is
    // not a name and the removal of the unknown id have none.
    const std::vector<DeviceChange> expected = {
        {ARDUNE_DEVICE_REMOVED, ARDUNE_SIDE_OUTPUT},
        {ARDUNE_DEVICE_ADDED, ARDUNE_SIDE_OUTPUT},
        {ARDUNE_DEVICE_REMOVED, ARDUNE_SIDE_MICROPHONE},
        {ARDUNE_DEVICE_ADDED, ARDUNE_SIDE_MICROPHONE},
        {ARDUNE_DEVICE_RENAMED, ARDUNE_SIDE_OUTPUT},
        {ARDUNE_DEVICE_RENAMED, ARDUNE_SIDE_MICROPHONE},
        {ARDUNE_DEFAULT_DEVICE_CHANGED, ARDUNE_SIDE_OUTPUT},
        {ARDUNE_DEFAULT_DEVICE_CHANGED, ARDUNE_SIDE_MICROPHONE},
        {ARDUNE_DEVICE_REMOVED, ARDUNE_SIDE_OUTPUT},
        {ARDUNE_DEVICE_ADDED, ARDUNE_SIDE_OUTPUT},
    };
    CheckDeviceChanges(changes, kDeviceChangesMessage, expected, "the device-changes window");
    std::vector<DeviceChange> doubled;
    // Both copies of a change stand next to each other, since a report is posted to every
    // registration before the next report is made. Ten changes become twenty messages.
    for (const DeviceChange& change : expected) {
        doubled.push_back(change);
        doubled.push_back(change);
    }
    CheckDeviceChanges(twice, kOtherDeviceChangesMessage, doubled,
                       "the other window, registered twice");
    // This window is registered for the output's volume only. Neither the changes of devices nor
    // the switch of the default, which moves its registration to the second, may reach it.
    CheckEqual(listener.Received().size(), 0u, "messages at the volume listener");
    Check(NameById(library, IdOf(audio.Second()), "after the rename") == L"Kitchen Speakers",
          "the second's name after the rename");
    Check(NameById(library, IdOf(audio.FirstMicrophone()), "after the rename") ==
              L"Desk Microphone \u266B",
          "the first microphone's name after the rename");
    // Read through the default's own function, which must find the second as the new default and
    // its new name, not the one it had when the library was initialised.
    CheckName(library, 0, L"Kitchen Speakers", "after the switch to the renamed second");

    // Unregistered, by the pair and then all at once: nothing is posted afterwards.
    CheckEqual(library.UnregisterDeviceChanges(twice.Handle(), kOtherDeviceChangesMessage), 1,
               "UnregisterDeviceChanges of the pair registered twice");
    // Falls between the two unregistrations: the first window is still registered and gets this
    // change, the other one is not and must not.
    each([&] { enumerator.ChangeState(audio.First(), DEVICE_STATE_DISABLED); });
    CheckEqual(library.UnregisterDeviceChanges(nullptr, ARDUNE_ALL_MESSAGES), 1,
               "UnregisterDeviceChanges of every window");
    each([&] { enumerator.ChangeState(audio.First(), DEVICE_STATE_ACTIVE); });
    each([&] { enumerator.Rename(audio.First(), L"Living Room"); });
    // With its registration already gone this still answers 1, so a host may unregister without
    // keeping track of whether anything is left.
    CheckEqual(library.UnregisterDeviceChanges(changes.Handle(), kDeviceChangesMessage), 1,
               "UnregisterDeviceChanges with nothing registered");
    Sleep(kQuietPeriodMs);
    // One call with the pair must have removed both of its registrations. If only one copy had
    // gone, the change made right after it would have added a message here.
    CheckEqual(twice.Received().size(), doubled.size(),
               "messages at the other window after it was unregistered");
    // Ten messages from before and the one for disabling the first, so 11. Enabling and renaming
    // it came after every window was unregistered.
    CheckEqual(changes.Received().size(), expected.size() + 1,
               "messages at the device-changes window: one more before it was unregistered");
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// --- Unregistration -----------------------------------------------------------------------------

void Unregistration() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeAudio& audio = fake.audio;
    FakeEndpointVolume& third = audio.Third().Volume();
    FakeEndpointVolume& second = audio.Second().Volume();
    HostWindow one;
    HostWindow two;
    HostWindow defaults;
    CheckEqual(library.Init(), 1, "Init");
    // Waits for the report before returning, so that a change is posted to the registrations as
    // they are at that moment and not as the next unregistration leaves them. Each call below uses
    // a scalar of its own, from 0.11 to 0.19, so a received word names the step it came from.
    const auto change = [&](FakeEndpointVolume& volume, float scalar) {
        volume.ChangeFromOutside(scalar, false);
        audio.WaitForReports();
    };
    // In the texts A is kVolumeMessage and B is kOtherVolumeMessage. The four registrations by id
    // differ from one another in the device, the window or the message, so each unregistration can
    // be seen to remove no more than it names.
    CheckEqual(library.RegisterDevice(IdOf(audio.Third()), one.Handle(), kVolumeMessage), 1,
               "RegisterDevice(third, one, A)");
    CheckEqual(library.RegisterDevice(IdOf(audio.Third()), one.Handle(), kOtherVolumeMessage), 1,
               "RegisterDevice(third, one, B)");
    CheckEqual(library.RegisterDevice(IdOf(audio.Second()), one.Handle(), kVolumeMessage), 1,
               "RegisterDevice(second, one, A)");
    CheckEqual(library.RegisterDevice(IdOf(audio.Third()), two.Handle(), kVolumeMessage), 1,
               "RegisterDevice(third, two, A)");
    CheckEqual(library.Register(defaults.Handle(), kVolumeMessage), 1, "Register(defaults, A)");
    CheckEqual(library.RegisterMicrophone(defaults.Handle(), kOtherVolumeMessage), 1,
               "RegisterMicrophone(defaults, B)");

    // By the pair: the same window's other message and another window stay.
    CheckEqual(library.UnregisterDevice(IdOf(audio.Third()), one.Handle(), kVolumeMessage), 1,
               "UnregisterDevice(third, one, A)");
    // Of the third's three registrations two are left: this 11 must reach window one as B and
    // window two as A.
    change(third, 0.11f);
    // Every message of one device: the other device's stay.
    CheckEqual(library.UnregisterDevice(IdOf(audio.Third()), nullptr, ARDUNE_ALL_MESSAGES), 1,
               "UnregisterDevice(third, every message)");
    // No registration of the third is left, so the 12 must appear nowhere. The second's 13, right
    // after it, still reaches window one.
    change(third, 0.12f);
    change(second, 0.13f);
    // Every device's lists at once: the default output's and the microphone's stay.
    CheckEqual(library.RegisterDevice(IdOf(audio.Third()), two.Handle(), kVolumeMessage), 1,
               "RegisterDevice(third, two, A) again");
    // The one form in which a null id is accepted: together with ARDUNE_ALL_MESSAGES it empties
    // the lists of all devices registered by id.
    CheckEqual(library.UnregisterDevice(nullptr, nullptr, ARDUNE_ALL_MESSAGES), 1,
               "UnregisterDevice(null, every message)");
    // The 14 and the 15 must reach nobody, while the 16 and the 17 must still reach the window of
    // the defaults, whose lists are kept apart from those by id.
    change(third, 0.14f);
    change(second, 0.15f);
    change(audio.First().Volume(), 0.16f);
    change(audio.FirstMicrophone().Volume(), 0.17f);
    // The default output's list emptied: the devices' lists stay.
    CheckEqual(library.RegisterDevice(IdOf(audio.Third()), two.Handle(), kVolumeMessage), 1,
               "RegisterDevice(third, two, A) once more");
    CheckEqual(library.Unregister(nullptr, ARDUNE_ALL_MESSAGES), 1, "Unregister(every message)");
    // The 18 reaches window two through the registration by id that was made again just before.
    // The 19 on the default output has no listener any more.
    change(third, 0.18f);
    change(audio.First().Volume(), 0.19f);
    // Removing what was never there is no failure, whether the system lacks the id or, as in the
    // next call, the device is known but the pair was not registered for it.
    CheckEqual(library.UnregisterDevice(kUnknownId, one.Handle(), kVolumeMessage), 1,
               "UnregisterDevice of an id the system lacks");
    CheckEqual(library.UnregisterDevice(IdOf(audio.Second()), two.Handle(), kVolumeMessage), 1,
               "UnregisterDevice of a pair never registered");
    Sleep(kQuietPeriodMs);

    const std::vector<ReceivedMessage> atOne = one.Received();
    // Keeps the message id next to the word, because window one was registered with both ids and
    // the 11 has to arrive as B, not as A.
    std::vector<std::pair<UINT, WPARAM>> found;
    for (const ReceivedMessage& message : atOne) {
        found.emplace_back(message.id, message.wParam);
    }
    const std::vector<std::pair<UINT, WPARAM>> expectedAtOne = {
        {kOtherVolumeMessage, VolumeWord(11, false)},
        {kVolumeMessage, VolumeWord(13, false)},
    };
    Check(found == expectedAtOne,
          "window one: B of the third's 11, A of the second's 13, and nothing else (" +
              std::to_string(found.size()) + " messages)");
    CheckVolumeMessages(two, kVolumeMessage, {VolumeWord(11, false), VolumeWord(18, false)},
                        "window two");
    // The same vector is used for the third window, so what was found at window one has to go
    // first.
    found.clear();
    for (const ReceivedMessage& message : defaults.Received()) {
        found.emplace_back(message.id, message.wParam);
    }
    const std::vector<std::pair<UINT, WPARAM>> expectedAtDefaults = {
        {kVolumeMessage, VolumeWord(16, false)},
        {kOtherVolumeMessage, VolumeWord(17, false)},
    };
    Check(found == expectedAtDefaults,
          "the defaults' window: the output's 16 and the microphone's 17 (" +
              std::to_string(found.size()) + " messages)");
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// --- The teardown -------------------------------------------------------------------------------

// Every device taken by its id and registered, one of them gone again, the device changes
// registered, and no unregistration: the teardown gives back everything, nothing is posted
// afterwards, and a library initialised again has none of the old registrations.
void TeardownGivesEverythingBack() {
    // One window takes every kind of message here, so a single count at the end covers all the old
    // registrations together.
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeAudio& audio = fake.audio;
    HostWindow window;
    // Added before the device changes are registered, so that its addition is not among the
    // messages counted at the end.
    audio.Enumerator().AddDevice(audio.Fourth());
    audio.WaitForReports();
    CheckEqual(library.Init(), 1, "Init");
    CheckEqual(library.RegisterDeviceChanges(window.Handle(), kDeviceChangesMessage), 1,
               "RegisterDeviceChanges");
    FakeDevice* const devices[] = {&audio.First(),           &audio.Second(),
                                   &audio.Third(),           &audio.Fourth(),
                                   &audio.FirstMicrophone(), &audio.SecondMicrophone()};
    for (FakeDevice* device : devices) {
        CheckEqual(library.RegisterDevice(IdOf(*device), window.Handle(), kVolumeMessage), 1,
                   "RegisterDevice of the " + device->Name());
        CheckDeviceLevel(library, *device, 50, "before the teardown");
        // The answer is not looked at. The call is made for what the library has to open on the
        // device to give it, as are the two lists below, so that the teardown has all of it to
        // give back.
        NameById(library, IdOf(*device), "of the " + device->Name());
    }
    ListedIds(library, 0, "before the teardown");
    ListedIds(library, 1, "before the teardown");
    // One is gone at the teardown, its registration kept for its return.
    audio.Enumerator().ChangeState(audio.Second(), DEVICE_STATE_NOTPRESENT);
    audio.WaitForReports();
    library.DeInit();
    // Nothing was unregistered and one device is away, so DeInit alone has to release what was
    // taken on all six devices.
    audio.CheckEverythingGivenBack();
    CheckDeviceExportsRefused(library, IdOf(audio.Third()), ARDUNE_E_NOT_INITIALISED,
                              "after the teardown");

    // The same library and the same devices once more. A registration that outlived DeInit would
    // now find its device again and post to the window.
    CheckEqual(library.Init(), 1, "Init again");
    // All six are changed, also the second, which is not present. With the old registrations in
    // force the window would get a message for the devices that are active.
    for (FakeDevice* device : devices) {
        device->Volume().ChangeFromOutside(0.25f, true);
    }
    // The return of a device is where a kept registration would be posted to, and both changes of
    // state would be told to a kept registration for device changes. Neither may happen.
    audio.Enumerator().ChangeState(audio.Second(), DEVICE_STATE_ACTIVE);
    audio.Enumerator().ChangeState(audio.Third(), DEVICE_STATE_DISABLED);
    audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    // The one message is that of the second going away before the teardown. A higher count means
    // that something posted after DeInit or that a registration survived it.
    CheckEqual(window.Received().size(), 1u,
               "messages after the teardown: only the one of the device changes before it");
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// The entry with two null pointers ends the table: DeviceScenarios gives out only a pointer, so
// whoever walks it has no count to go by. It must stay the last one.
const Scenario kScenarios[] = {
    {"fake-device-lists", &ListsDefaultsAndNames},
    {"fake-device-by-id", &NonDefaultDeviceById},
    {"fake-device-registrations", &OwnRegistrations},
    {"fake-device-goes-and-comes-back", &GoesAwayAndComesBack},
    {"fake-device-added-after-registration", &AddedAfterRegistration},
    {"fake-device-changes", &DeviceChangesMessages},
    {"fake-device-unregistration", &Unregistration},
    {"fake-device-teardown", &TeardownGivesEverythingBack},
    {nullptr, nullptr},
};

}  // namespace

// Points to a table that lasts as long as the program, so the caller has nothing to free.
const Scenario* DeviceScenarios() {
    return kScenarios;
}

}  // namespace e2e
