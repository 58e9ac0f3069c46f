// The fake audio system as ArduneFakeAudio.dll, loaded with LoadLibrary as a host that reaches it
// through a foreign-function layer loads it, on a thread that never initialised COM: installed
// before Ardune_Init, it makes the library hear a volume change, device changes and an
// application's session come and go as window messages; it refuses bad input with a reason, and
// refuses to go while the library holds what it gave. The host's own linked fake is not used.
#include <windows.h>

#include <objbase.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../fake-dll/ArduneFakeAudio.h"
#include "Ardune.h"
#include "ArduneLibrary.h"
#include "Check.h"
#include "Expectations.h"
#include "HostWindow.h"
#include "Scenarios.h"

namespace e2e {

namespace {

constexpr UINT kDeviceChangesMessage = WM_APP + 4;
// MessageArrived compares the id along with both parameters, and this id and the next are
// registered together for one window, so the two have to differ for a session's volume change to
// be told from a change of the list.
constexpr UINT kAppVolumeMessage = WM_APP + 6;
constexpr UINT kAppListMessage = WM_APP + 7;

// The DLL's exports, each resolved by its undecorated name.
class FakeAudioDll {
  public:
    using NoArgument = int(FAKEAUDIO_CALL*)();
    using Volume = int(FAKEAUDIO_CALL*)(unsigned, int);
    using DeviceVolume = int(FAKEAUDIO_CALL*)(const wchar_t*, unsigned, int);
    using Device = int(FAKEAUDIO_CALL*)(const wchar_t*);
    using Session = int(FAKEAUDIO_CALL*)(unsigned);
    using SessionVolume = int(FAKEAUDIO_CALL*)(unsigned, unsigned, int);
    using Reason = const char*(FAKEAUDIO_CALL*)();

    // Members are initialised in the order of their declaration, so LoadLibraryW has run before
    // the first Resolve further down reads the handle. This body comes after all of those calls.
    FakeAudioDll() : module(LoadLibraryW(L"ArduneFakeAudio.dll")) {
        Check(module != nullptr,
              "LoadLibrary of ArduneFakeAudio.dll, error " + std::to_string(GetLastError()));
    }
    // The function pointers lead into the module, so no export may be called once it is freed.
    // ReportsReachTheLibrary therefore declares this object before its ArduneLibrary: locals go in
    // reverse order, and the library goes first.
    ~FakeAudioDll() {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
    // A copy would hold the same handle and call FreeLibrary a second time for one LoadLibraryW.
    FakeAudioDll(const FakeAudioDll&) = delete;
    FakeAudioDll& operator=(const FakeAudioDll&) = delete;

    // A DLL that is missing or lacks an export still leaves a constructed object, with null
    // pointers in it. The scenario asks this before its first call, as calling a null pointer
    // would crash the host instead of failing a check.
    bool Loaded() const {
        return module != nullptr && Install != nullptr && Uninstall != nullptr &&
               SetOutputVolume != nullptr && SetMicrophoneVolume != nullptr &&
               SetDeviceVolume != nullptr && AddDevice != nullptr && RemoveDevice != nullptr &&
               SetDefaultOutput != nullptr && SetDefaultMicrophone != nullptr &&
               AddSession != nullptr && SetSessionVolume != nullptr && ExpireSession != nullptr &&
               WaitForReports != nullptr && LastFailure != nullptr;
    }
    // Copies the text into a string of the caller's own, so the caller keeps no pointer into the
    // DLL. LastFailure has to answer a real string here, because std::string cannot be built from
    // null.
    std::string Failure() const { return LastFailure(); }

    // Looks one export up and records a check of its own, so a failure names the missing export.
    // The compiler cannot compare Function with the real export: the alias's parameters and its
    // FAKEAUDIO_CALL convention have to be kept in step with the DLL by hand.
    template <typename Function>
    Function Resolve(const char* name) const {
        const void* found = module != nullptr
                                ? reinterpret_cast<const void*>(GetProcAddress(module, name))
                                : nullptr;
        Check(found != nullptr, std::string("ArduneFakeAudio.dll exports ") + name);
        return reinterpret_cast<Function>(const_cast<void*>(found));
    }

  private:
    // It has to stay declared above the pointers: their initialisers call Resolve, which reads it.
    // Moved below them, it would be read before it had a value.
    HMODULE module;

  public:
    const NoArgument Install = Resolve<NoArgument>("FakeAudio_Install");
    const NoArgument Uninstall = Resolve<NoArgument>("FakeAudio_Uninstall");
    const Volume SetOutputVolume = Resolve<Volume>("FakeAudio_SetOutputVolume");
    const Volume SetMicrophoneVolume = Resolve<Volume>("FakeAudio_SetMicrophoneVolume");
    const DeviceVolume SetDeviceVolume = Resolve<DeviceVolume>("FakeAudio_SetDeviceVolume");
    const Device AddDevice = Resolve<Device>("FakeAudio_AddDevice");
    const Device RemoveDevice = Resolve<Device>("FakeAudio_RemoveDevice");
    const Device SetDefaultOutput = Resolve<Device>("FakeAudio_SetDefaultOutput");
    const Device SetDefaultMicrophone = Resolve<Device>("FakeAudio_SetDefaultMicrophone");
    // This shares its type with SetSessionVolume, since both take a process id, a level and a mute
    // flag. Exchanging the two names would compile without a word.
    const SessionVolume AddSession = Resolve<SessionVolume>("FakeAudio_AddSession");
    const SessionVolume SetSessionVolume = Resolve<SessionVolume>("FakeAudio_SetSessionVolume");
    const Session ExpireSession = Resolve<Session>("FakeAudio_ExpireSession");
    const NoArgument WaitForReports = Resolve<NoArgument>("FakeAudio_WaitForReports");
    const Reason LastFailure = Resolve<Reason>("FakeAudio_LastFailure");
};

// A call of the fake's that must answer 0, and a word that its reason must contain.
struct Refusal {
    const char* what;
    // A std::function holds both a bare export without arguments, such as fake.Uninstall, and a
    // lambda that fixes the arguments, so one table can list both kinds.
    std::function<int()> call;
    const char* reason;
};

// Makes the calls in the order of the table and asks for the reason straight after each one,
// before the next call can put another in its place. The rows run one after another on the same
// fake, so a row that was wrongly accepted could change what later rows meet.
void CheckRefusals(const FakeAudioDll& fake, const std::vector<Refusal>& refusals) {
    for (const Refusal& refusal : refusals) {
        CheckEqual(refusal.call(), 0, refusal.what);
        const std::string reason = fake.Failure();
        // Part of the text is enough: "absent" is also found in a reason that says "absent
        // already". The table thus fixes the telling word and leaves the rest of the sentence
        // free.
        Check(reason.find(refusal.reason) != std::string::npos,
              std::string(refusal.what) + " gives the reason \"" + reason + "\", which says \"" +
                  refusal.reason + "\"");
    }
}

// Polls what the window has received until one message has this id and both parameters. It takes
// nothing out of the list, so a message from before the call counts too: a caller that waits twice
// at one window needs two different combinations, or the second wait would be met by the first
// message.
bool MessageArrived(const HostWindow& window, UINT id, WPARAM wParam, LPARAM lParam) {
    // The 64-bit tick count does not wrap after some 49 days as the 32-bit one does, so the
    // comparison with the deadline holds on a machine that has been up for long.
    const ULONGLONG until = GetTickCount64() + kArrivalTimeoutMs;
    // The list is looked through before the clock is, so a message that is there already is found
    // without any sleep.
    do {
        for (const ReceivedMessage& message : window.Received()) {
            if (message.id == id && message.wParam == wParam && message.lParam == lParam) {
                return true;
            }
        }
        Sleep(10);
    } while (GetTickCount64() < until);
    return false;
}

// The apartment of the calling thread, as CoGetApartmentType tells it.
std::string ApartmentOfThisThread() {
    // Both values are set beforehand, so the text is well defined even where the call fails
    // without writing them. With the result in front, a thread without COM gives a text that
    // starts with 2147746288 (CO_E_NOTINITIALIZED), while one in the main single-threaded
    // apartment gives "0/3/0".
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    const HRESULT result = CoGetApartmentType(&type, &qualifier);
    return std::to_string(static_cast<unsigned long>(result)) + "/" + std::to_string(type) + "/" +
           std::to_string(qualifier);
}

int UninstallOnAnotherThread(const FakeAudioDll& fake) {
    // The start value is neither 0 nor 1, so it can pass neither for a refusal nor for a success.
    int result = -1;
    std::thread other([&] { result = fake.Uninstall(); });
    // The lambda writes to a local by reference. Joining keeps that local alive until the write is
    // done and makes the value visible to this thread.
    other.join();
    return result;
}

// An application list of the library's taken once it answers, as it does a moment after Init.
unsigned ApplicationCount(ArduneLibrary& library) {
    // If no call writes the count, the caller sees kUnwritten, which fails its comparison with 0
    // instead of passing for an empty list.
    unsigned count = kUnwritten;
    for (DWORD waited = 0; waited < kArrivalTimeoutMs; waited += 10) {
        // A null list of capacity 0 asks for the count alone. Only ARDUNE_E_REBUILDING is worth
        // another try; any other failure ends the loop at once, and the result is read right after
        // the call it belongs to.
        if (library.ListApplications(nullptr, 0, &count) == 1 ||
            library.GetLastResult() != ARDUNE_E_REBUILDING) {
            break;
        }
        Sleep(10);
    }
    return count;
}

// --- The steps ----------------------------------------------------------------------------------

void RefusedBeforeInstall(const FakeAudioDll& fake) {
    // The arguments are good in themselves, a level of 10 and the id of this running process, so
    // the absent installation is what is left to refuse. This has to run ahead of the first
    // Install.
    CheckRefusals(
        fake, {
                  {"Uninstall before Install", fake.Uninstall, "not installed"},
                  {"SetOutputVolume before Install", [&] { return fake.SetOutputVolume(10, 0); },
                   "not installed"},
                  {"AddSession before Install",
                   [&] { return fake.AddSession(GetCurrentProcessId(), 10, 0); }, "not installed"},
                  {"WaitForReports before Install", fake.WaitForReports, "not installed"},
              });
}

// Both sides report to one window under two ids, so a report sent to the wrong side's registration
// would show as the wrong id. The window is a local, which is why both registrations are taken
// back before the end.
void VolumeReported(const FakeAudioDll& fake, ArduneLibrary& library) {
    HostWindow window;
    CheckEqual(library.Register(window.Handle(), kVolumeMessage), 1, "Register");
    CheckEqual(library.RegisterMicrophone(window.Handle(), kOtherVolumeMessage), 1,
               "RegisterMicrophone");
    // The fake starts at 50, so the 30 read further down can only come from the change made in
    // between.
    CheckLevel(library, 50, "as the fake starts");
    CheckEqual(fake.SetOutputVolume(30, 1), 1, "SetOutputVolume(30, muted)");
    CheckEqual(fake.SetMicrophoneVolume(20, 0), 1, "SetMicrophoneVolume(20, not muted)");
    // Both changes are made before the one wait. Their messages are told apart by id, and their
    // order is not checked.
    CheckEqual(fake.WaitForReports(), 1, "WaitForReports");
    Check(MessageArrived(window, kVolumeMessage, VolumeWord(30, true), 0),
          "the output's change arrives as the volume message");
    Check(MessageArrived(window, kOtherVolumeMessage, VolumeWord(20, false), 0),
          "the microphone's change arrives as its volume message");
    // The message has shown that the report went out; this asks the library itself, so that the
    // level and mute it answers agree with what it announced.
    CheckLevel(library, 30, "after the fake's change");
    CheckMute(library, 1, "after the fake's change");
    CheckEqual(library.Unregister(window.Handle(), kVolumeMessage), 1, "Unregister");
    CheckEqual(library.UnregisterMicrophone(window.Handle(), kOtherVolumeMessage), 1,
               "UnregisterMicrophone");
}

void SessionReported(const FakeAudioDll& fake, ArduneLibrary& library) {
    // The fake refuses a session for a process that is not running. The test's own id is one that
    // certainly runs for the whole step.
    const unsigned self = GetCurrentProcessId();
    HostWindow window;
    CheckEqual(library.RegisterApplications(window.Handle(), kAppVolumeMessage, kAppListMessage), 1,
               "RegisterApplications");
    // ApplicationCount waits out the library's rebuilding, so this 0 is a settled answer and the
    // addition that follows starts from a known empty list.
    CheckEqual(ApplicationCount(library), 0u, "applications before the fake adds a session");
    CheckEqual(fake.AddSession(self, 40, 0), 1, "AddSession of this process");
    CheckEqual(fake.WaitForReports(), 1, "WaitForReports");
    // A list message has the kind of change in wParam and the process id in lParam, so both the
    // event and the application it belongs to are checked.
    Check(MessageArrived(window, kAppListMessage, ARDUNE_APPLICATION_ADDED,
                         static_cast<LPARAM>(self)),
          "the new session arrives as the application added");
    unsigned level = kUnwritten;
    CheckEqual(library.GetApplicationVolumeLevel(self, &level), 1, "GetApplicationVolumeLevel");
    CheckEqual(level, 40u, "the application's level as added");
    // Both the level and the mute state differ from those the session was added with (40, not
    // muted), so the message cannot be a repeat of the first state.
    CheckEqual(fake.SetSessionVolume(self, 70, 1), 1, "SetSessionVolume(70, muted)");
    CheckEqual(fake.WaitForReports(), 1, "WaitForReports");
    Check(
        MessageArrived(window, kAppVolumeMessage, VolumeWord(70, true), static_cast<LPARAM>(self)),
        "the session's change arrives as the application's volume message");
    // The removal has the same id and lParam as the addition; wParam is what keeps MessageArrived
    // from accepting the earlier message for it.
    CheckEqual(fake.ExpireSession(self), 1, "ExpireSession");
    CheckEqual(fake.WaitForReports(), 1, "WaitForReports");
    Check(MessageArrived(window, kAppListMessage, ARDUNE_APPLICATION_REMOVED,
                         static_cast<LPARAM>(self)),
          "the expired session arrives as the application removed");
    // The process still runs and the level is in range, so the refusal comes from the expired
    // session. BadInputRefused checks the same reason before any session was added.
    CheckRefusals(fake, {{"SetSessionVolume once expired",
                          [&] { return fake.SetSessionVolume(self, 10, 0); }, "no listed session"},
                         {"ExpireSession once expired", [&] { return fake.ExpireSession(self); },
                          "no listed session"}});
    CheckEqual(library.UnregisterApplications(window.Handle(), kAppVolumeMessage, kAppListMessage),
               1, "UnregisterApplications");
}

void DevicesReported(const FakeAudioDll& fake, ArduneLibrary& library) {
    // Two windows keep the streams apart: one hears of devices that come, go or become the
    // default, the other hears the volume of the third output alone.
    HostWindow changes;
    HostWindow third;
    CheckEqual(library.RegisterDeviceChanges(changes.Handle(), kDeviceChangesMessage), 1,
               "RegisterDeviceChanges");
    CheckEqual(library.RegisterDevice(FAKEAUDIO_THIRD_OUTPUT, third.Handle(), kVolumeMessage), 1,
               "RegisterDevice of the third output");
    const std::vector<std::wstring> outputs = {FAKEAUDIO_FIRST_OUTPUT, FAKEAUDIO_SECOND_OUTPUT,
                                               FAKEAUDIO_THIRD_OUTPUT};
    // Comparing whole vectors checks the number and the order of the ids as well as their
    // presence. Side 0 stands for the outputs and side 1 for the microphones.
    Check(ListedIds(library, 0, "as the fake starts") == outputs,
          "the library lists the three outputs of the header's ids");
    const std::vector<std::wstring> microphones = {FAKEAUDIO_FIRST_MICROPHONE,
                                                   FAKEAUDIO_SECOND_MICROPHONE};
    Check(ListedIds(library, 1, "as the fake starts") == microphones,
          "the library lists the two microphones of the header's ids");

    // One change at a time, each heard before the next: the library looks a device up as its
    // report arrives, and the fake's state is already the next one's.
    const auto changeArrived = [&](WPARAM what, LPARAM side) {
        CheckEqual(fake.WaitForReports(), 1, "WaitForReports");
        return MessageArrived(changes, kDeviceChangesMessage, what, side);
    };
    // This has to come while the third output is still present, as the same device is removed
    // further down.
    CheckEqual(fake.SetDeviceVolume(FAKEAUDIO_THIRD_OUTPUT, 65, 0), 1, "SetDeviceVolume(third)");
    CheckEqual(fake.WaitForReports(), 1, "WaitForReports");
    Check(MessageArrived(third, kVolumeMessage, VolumeWord(65, false), 0),
          "the third output's change arrives at its registration");
    // The fourth output has to be absent until here. BadInputRefused relies on that too, so it has
    // to run before this step.
    CheckEqual(fake.AddDevice(FAKEAUDIO_FOURTH_OUTPUT), 1, "AddDevice(fourth)");
    Check(changeArrived(ARDUNE_DEVICE_ADDED, ARDUNE_SIDE_OUTPUT), "the fourth's addition arrives");
    CheckEqual(fake.SetDefaultOutput(FAKEAUDIO_SECOND_OUTPUT), 1, "SetDefaultOutput(second)");
    Check(changeArrived(ARDUNE_DEFAULT_DEVICE_CHANGED, ARDUNE_SIDE_OUTPUT),
          "the output's default switch arrives");
    // Both default switches send the same wParam. The side in lParam is what stops the output's
    // message, still in the window's list, from answering for the microphone's.
    CheckEqual(fake.SetDefaultMicrophone(FAKEAUDIO_SECOND_MICROPHONE), 1,
               "SetDefaultMicrophone(second)");
    Check(changeArrived(ARDUNE_DEFAULT_DEVICE_CHANGED, ARDUNE_SIDE_MICROPHONE),
          "the microphone's default switch arrives");
    // A device known when the changes were registered: the library tells its removal with its
    // side, which it cannot ask an absent device for.
    CheckEqual(fake.RemoveDevice(FAKEAUDIO_THIRD_OUTPUT), 1, "RemoveDevice(third)");
    Check(changeArrived(ARDUNE_DEVICE_REMOVED, ARDUNE_SIDE_OUTPUT), "the third's removal arrives");
    // The third is gone and the fourth takes the last place, so first, second, third becomes
    // first, second, fourth.
    const std::vector<std::wstring> afterwards = {FAKEAUDIO_FIRST_OUTPUT, FAKEAUDIO_SECOND_OUTPUT,
                                                  FAKEAUDIO_FOURTH_OUTPUT};
    Check(ListedIds(library, 0, "after the changes") == afterwards,
          "the library lists the fourth output in place of the third");
    Check(DefaultId(library, 0, "after the switch") == FAKEAUDIO_SECOND_OUTPUT,
          "the library follows the output's switch to the second");
    Check(DefaultId(library, 1, "after the switch") == FAKEAUDIO_SECOND_MICROPHONE,
          "the library follows the microphone's switch to the second");
    CheckEqual(library.UnregisterDeviceChanges(changes.Handle(), kDeviceChangesMessage), 1,
               "UnregisterDeviceChanges");
    // The registration outlives its device: the third output was removed above, and taking its
    // registration back by id is still expected to succeed.
    CheckEqual(library.UnregisterDevice(FAKEAUDIO_THIRD_OUTPUT, third.Handle(), kVolumeMessage), 1,
               "UnregisterDevice");
}

// Bad input once installed: a 0 and a reason, and nothing changed (the fourth output stays
// absent, so a later step finds it so).
void BadInputRefused(const FakeAudioDll& fake) {
    // A running process, so that in the row with level 101 the level is the one thing wrong.
    const unsigned self = GetCurrentProcessId();
    // The rows depend on the moment: the fake installed, the library initialised, no session added
    // and the fourth output absent. In the row with another thread the library holds the fake as
    // well, yet the reason has to speak of the thread, so that test comes first in the fake. The
    // last row needs the library to hold references, and shows that the fake stays installed for
    // the steps after it.
    CheckRefusals(
        fake,
        {
            {"Install again", fake.Install, "installed already"},
            {"SetOutputVolume(101)", [&] { return fake.SetOutputVolume(101, 0); }, "above 100"},
            {"SetMicrophoneVolume(101)", [&] { return fake.SetMicrophoneVolume(101, 0); },
             "above 100"},
            {"SetDeviceVolume(null)", [&] { return fake.SetDeviceVolume(nullptr, 10, 0); }, "null"},
            {"SetDeviceVolume(unknown id)",
             [&] { return fake.SetDeviceVolume(L"{fake}.nowhere", 10, 0); }, "{fake}.nowhere"},
            {"SetDeviceVolume(101)",
             [&] { return fake.SetDeviceVolume(FAKEAUDIO_THIRD_OUTPUT, 101, 0); }, "above 100"},
            {"AddDevice(present first)", [&] { return fake.AddDevice(FAKEAUDIO_FIRST_OUTPUT); },
             "present already"},
            {"RemoveDevice(absent fourth)",
             [&] { return fake.RemoveDevice(FAKEAUDIO_FOURTH_OUTPUT); }, "absent already"},
            {"AddDevice(null)", [&] { return fake.AddDevice(nullptr); }, "null"},
            {"SetDefaultOutput(a microphone)",
             [&] { return fake.SetDefaultOutput(FAKEAUDIO_FIRST_MICROPHONE); }, "not an output"},
            {"SetDefaultMicrophone(an output)",
             [&] { return fake.SetDefaultMicrophone(FAKEAUDIO_FIRST_OUTPUT); }, "not a microphone"},
            {"SetDefaultOutput(absent fourth)",
             [&] { return fake.SetDefaultOutput(FAKEAUDIO_FOURTH_OUTPUT); }, "absent"},
            {"AddSession(0)", [&] { return fake.AddSession(0, 10, 0); }, "no running process"},
            {"AddSession(no such process)", [&] { return fake.AddSession(0xFFFFFFF0u, 10, 0); },
             "no running process"},
            {"AddSession(101)", [&] { return fake.AddSession(self, 101, 0); }, "above 100"},
            {"SetSessionVolume(no session)", [&] { return fake.SetSessionVolume(self, 10, 0); },
             "no listed session"},
            {"ExpireSession(no session)", [&] { return fake.ExpireSession(self); },
             "no listed session"},
            {"Uninstall on another thread", [&] { return UninstallOnAnotherThread(fake); },
             "thread"},
            {"Uninstall while the library holds the fake", fake.Uninstall, "still holds"},
        });
}

// Runs the steps on one thread and one installation, so each starts from what the previous one
// left: refusals first, then volumes, sessions and devices. DevicesReported comes last because it
// changes the devices and the defaults for good.
void ReportsReachTheLibrary() {
    FakeAudioDll fake;
    if (!Check(fake.Loaded(), "ArduneFakeAudio.dll loaded with every export")) {
        return;
    }
    RefusedBeforeInstall(fake);
    // Taken before anything is installed, to be compared with the same text after Uninstall.
    const std::string apartment = ApartmentOfThisThread();
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    // Without this the step could pass for the wrong reason: on a thread already in COM, Install
    // would not have to cope with its absence.
    Check(CoGetApartmentType(&type, &qualifier) == CO_E_NOTINITIALIZED,
          "the scenario's thread has no COM before the install: " + apartment);
    CheckEqual(fake.Install(), 1, "Install on a thread without COM");
    ArduneLibrary library;
    CheckEqual(library.Init(), 1, "Init after the fake's Install");
    BadInputRefused(fake);
    VolumeReported(fake, library);
    SessionReported(fake, library);
    DevicesReported(fake, library);
    // The library has to let go first: while it holds what the fake gave, Uninstall is refused, as
    // the last row of BadInputRefused shows.
    library.DeInit();
    Check(fake.Uninstall() == 1, "Uninstall after DeInit: " + fake.Failure());
    // The comparison covers the result, the type and the qualifier, so a COM initialisation left
    // behind on this thread would show.
    Check(ApartmentOfThisThread() == apartment,
          "the thread's COM once uninstalled is as before: " + ApartmentOfThisThread() +
              ", before " + apartment);
    CheckRefusals(fake, {{"Uninstall twice", fake.Uninstall, "not installed"}});

    // Installed again on a thread that has COM already: it starts afresh, and leaves the thread's
    // apartment as it found it.
    if (!Check(SUCCEEDED(CoInitialize(nullptr)), "CoInitialize of the scenario's thread")) {
        return;
    }
    // CoInitialize puts the thread in a single-threaded apartment, so this text differs from the
    // one kept above and gets a comparison of its own.
    const std::string single = ApartmentOfThisThread();
    CheckEqual(fake.Install(), 1, "Install on a thread in COM");
    CheckEqual(library.Init(), 1, "Init once more");
    // The first installation had set its output to 30 and muted it, so 50 shows that none of that
    // was carried over.
    CheckLevel(library, 50, "as the fake starts again");
    library.DeInit();
    Check(fake.Uninstall() == 1, "Uninstall once more: " + fake.Failure());
    Check(ApartmentOfThisThread() == single,
          "the thread's COM once uninstalled again is as before: " + ApartmentOfThisThread() +
              ", before " + single);
    // Balances the CoInitialize above, after the library and the fake are both down. The early
    // return needs no such call, because a failed CoInitialize leaves nothing to undo.
    CoUninitialize();
}

// The null entry marks the end. FakeDllScenarios hands out a bare pointer without a count, so a
// new scenario has to go above it.
const Scenario kScenarios[] = {
    {"fake-dll-reports", &ReportsReachTheLibrary},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* FakeDllScenarios() {
    return kScenarios;
}

}  // namespace e2e
