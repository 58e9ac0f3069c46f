// The exports of ArduneFakeAudio.dll (ArduneFakeAudio.h): one installation of the e2e suite's fake
// audio system at a time, made and undone by a host, and the changes that the host asks for made
// on it as another program makes them. Every export holds one lock for its whole length, so that
// an installation is never undone under a change.
#include "ArduneFakeAudio.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../host/fake/CallbackRules.h"
#include "../host/fake/FakeAudio.h"
#include "RecordedChecks.h"

namespace {

using e2e::FakeAudio;
using e2e::FakeDevice;
using e2e::FakeSession;

constexpr unsigned kHighestLevel = 100;

// Its existence is what "installed" means: Install publishes it only once everything has
// succeeded, and Uninstall deletes it. The thread is kept because COM's initialisation belongs to
// a thread and must be undone on the same one.
struct Installation {
    DWORD thread = 0;
    bool comInitialised = false;
    std::unique_ptr<FakeAudio> audio;
    // Every session added, with its process; the fake owns them.
    std::vector<std::pair<DWORD, FakeSession*>> sessions;
    // The library's faults seen by an uninstallation that was refused, told by the next one.
    std::vector<std::string> faults;
};

// Guards everything below it. It is not recursive, so an export's body calls the helpers here and
// never another export.
std::mutex exportLock;
// Not freed at the process's exit: the library, which may still be initialised then, may still
// hold the fake's objects.
Installation* installation = nullptr;
// Success does not clear it, so it tells something about a call only when that call has just
// answered 0.
std::string lastFailure;
// A copy apart from lastFailure, so that a later failure leaves the text behind a pointer already
// handed out as it was; only the next FakeAudio_LastFailure replaces it.
std::string handedOutFailure;

// Always 0, the exports' answer for failure, so that a body can record its reason and return in
// one statement. Helpers that return a pointer call it for the record alone.
int Fail(std::string reason) {
    lastFailure = std::move(reason);
    return 0;
}

// Runs an export's body under the lock; an exception (no memory) is a failure like any other.
template <typename Body>
int Guarded(const char* name, Body body) {
    std::lock_guard<std::mutex> hold(exportLock);
    try {
        return body();
    } catch (const std::exception& caught) {
        return Fail(std::string(name) + ": " + caught.what());
    }
}

std::string Narrow(const wchar_t* text) {
    // The length -1 makes the count include the terminating NUL: "ab" gives 3.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // 0 is a failed conversion and 1 the NUL of an empty text; both become an empty string.
    if (bytes <= 1) {
        return std::string();
    }
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], bytes, nullptr, nullptr);
    // The conversion wrote its NUL into the string's own characters, so it is dropped here;
    // otherwise text appended later would stand behind an embedded NUL.
    narrow.pop_back();
    return narrow;
}

// {"a", "b"} becomes "a; b"; no texts give an empty string.
std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : "; ") + text;
    }
    return joined;
}

void Append(std::vector<std::string>& to, std::vector<std::string> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The library's faults recorded since the last look: failed checks (an over-release) and breaches
// of the platform's rules inside the fake's callbacks.
std::vector<std::string> TakeFaults() {
    // Taking empties the record, so each fault is told once. Uninstall relies on this to tell
    // faults apart from what its own check finds.
    std::vector<std::string> faults = e2e::TakeFailedChecks();
    for (const std::string& breach : e2e::TakeBreaches()) {
        faults.push_back("the platform's rule broken: " + breach);
    }
    return faults;
}

// The scalar of a whole percentage, or false when it is above 100.
bool ToScalar(unsigned level, float& scalar) {
    // The level is unsigned, so a negative number from a host arrives as a huge one and is refused
    // here too. The scalar is left untouched then.
    if (level > kHighestLevel) {
        return false;
    }
    // Both sides are converted first, since a division of integers would give 0 for every level
    // below 100: 65 becomes 0.65.
    scalar = static_cast<float>(level) / static_cast<float>(kHighestLevel);
    return true;
}

std::string TooHigh(unsigned level) {
    return "the level " + std::to_string(level) + " is above 100";
}

// The DLL stays loaded until the process ends, once installed: COM keeps the fake's malloc spy
// (which watches the texts handed out) for good, and the library may hold the fake's objects.
bool PinThisModule() {
    HMODULE module = nullptr;
    // The address of a variable of this DLL names the module without its file name. A pinned
    // module stays loaded however often FreeLibrary is called.
    return GetModuleHandleExW(
               GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
               reinterpret_cast<LPCWSTR>(&installation), &module) != FALSE;
}

// --- Finding what a host names ---------------------------------------------------------------

// The installed fake, or null with the reason recorded.
FakeAudio* InstalledAudio() {
    if (installation == nullptr) {
        Fail("the fake is not installed (FakeAudio_Install)");
        return nullptr;
    }
    // Never null here, since Install publishes no installation without its audio. The pointer is
    // borrowed and holds good only while the export's lock is held.
    return installation->audio.get();
}

// Looks through all six devices, whether present or absent, because ChangePresence must also find
// one that it is to bring back. Null means that the reason is already recorded.
FakeDevice* FindDevice(FakeAudio& audio, const wchar_t* id) {
    if (id == nullptr) {
        Fail("the device id is null");
        return nullptr;
    }
    for (FakeDevice* device : {&audio.First(), &audio.Second(), &audio.Third(), &audio.Fourth(),
                               &audio.FirstMicrophone(), &audio.SecondMicrophone()}) {
        if (device->Id() == id) {
            return device;
        }
    }
    Fail("no device of the fake's has the id \"" + Narrow(id) + "\"");
    return nullptr;
}

// A present device of that id and flow, for a default switch.
FakeDevice* FindPresent(FakeAudio& audio, const wchar_t* id, EDataFlow flow) {
    FakeDevice* const device = FindDevice(audio, id);
    if (device == nullptr) {
        return nullptr;
    }
    // The flow is the one asked for, so a mismatch means that the device is of the other kind. It
    // is tested before presence, so an absent microphone named as an output is reported as a
    // microphone.
    if (device->Flow() != flow) {
        Fail("the device \"" + Narrow(id) + "\" is " +
             (flow == eRender ? "a microphone, not an output" : "an output, not a microphone"));
        return nullptr;
    }
    if (!audio.Enumerator().IsPresent(*device)) {
        Fail("the device \"" + Narrow(id) + "\" is absent");
        return nullptr;
    }
    return device;
}

bool ProcessRunning(DWORD processId) {
    // SYNCHRONIZE is all that the wait below needs. A process that cannot be opened, for whatever
    // reason, counts as not running.
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) {
        return false;
    }
    // Opening is not proof enough: a process that has ended can still be opened while someone
    // holds a handle to it. Its handle is signalled by then, so only a wait of 0 ms that times out
    // means running.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// The sessions of that process that the session managers still list.
std::vector<FakeSession*> ListedSessions(DWORD processId) {
    std::vector<FakeSession*> listed;
    for (const auto& [owner, session] : installation->sessions) {
        // Entries are never taken out of the installation's vector, so sessions that are no longer
        // listed are filtered out at each call. A process with several sessions yields several
        // entries.
        if (owner == processId && session->Listed()) {
            listed.push_back(session);
        }
    }
    return listed;
}

// --- What the exports do ---------------------------------------------------------------------

int Install() {
    if (installation != nullptr) {
        return Fail("the fake is installed already");
    }
    if (!PinThisModule()) {
        return Fail("ArduneFakeAudio.dll could not be pinned in the process: error " +
                    std::to_string(GetLastError()));
    }
    // Held by a local owner until the last line, so that every failure on the way leaves the fake
    // uninstalled and Install free to be tried again.
    auto made = std::make_unique<Installation>();
    made->thread = GetCurrentThreadId();
    // S_FALSE (COM initialised already) is given back as well; a thread already in the
    // multithreaded apartment keeps it, and the fake is registered there.
    made->comInitialised = SUCCEEDED(CoInitialize(nullptr));
    try {
        made->audio = std::make_unique<FakeAudio>();
    } catch (...) {
        if (made->comInitialised) {
            CoUninitialize();
        }
        // Guarded turns the exception into a recorded failure, once COM is balanced again.
        throw;
    }
    if (!made->audio->Installed()) {
        // The fake goes before CoUninitialize, so that its destructor still runs with COM
        // initialised on this thread.
        made->audio.reset();
        // Thrown away on purpose: checks that failed in this attempt would otherwise be told as
        // faults of the next installation.
        e2e::TakeFailedChecks();
        if (made->comInitialised) {
            CoUninitialize();
        }
        return Fail("COM refused to register the fake's device enumerator on this thread");
    }
    installation = made.release();
    return 1;
}

// Works in two stages. While the library still holds something, it refuses and leaves the
// installation whole, to be tried again. Once nothing is held, the fake is undone for good, and
// faults gathered on the way only decide the answer.
int Uninstall() {
    if (InstalledAudio() == nullptr) {
        return 0;
    }
    // CoUninitialize must balance the CoInitialize of the installing thread, so another thread is
    // refused before anything is touched.
    if (GetCurrentThreadId() != installation->thread) {
        return Fail("FakeAudio_Uninstall was called on thread " +
                    std::to_string(GetCurrentThreadId()) + ", not on thread " +
                    std::to_string(installation->thread) + ", which installed the fake");
    }
    std::vector<std::string> faults = std::move(installation->faults);
    // Emptied before the check below, so that the failed checks taken after it are only those
    // about what is still held.
    Append(faults, TakeFaults());
    installation->audio->CheckEverythingGivenBack();
    const std::vector<std::string> held = e2e::TakeFailedChecks();
    if (!held.empty()) {
        // Taking the faults removed them from the record, so they are put back for the next
        // attempt. What is held is not kept, as that attempt checks it afresh.
        installation->faults = std::move(faults);
        return Fail("the library still holds what the fake gave it (Ardune_DeInit first): " +
                    Joined(held));
    }
    // Read before the delete, since COM may be uninitialised only after the fake is gone.
    const bool comInitialised = installation->comInitialised;
    delete installation;
    installation = nullptr;
    // Destroying the fake can record faults of its own, which belong to this installation and not
    // to the next.
    Append(faults, TakeFaults());
    if (comInitialised) {
        CoUninitialize();
    }
    // The answer is 0 here although the fake is gone: a second call would find it not installed,
    // so the faults are told now, on stdout as well as in the failure.
    if (!faults.empty()) {
        for (const std::string& fault : faults) {
            std::printf("FAIL: ArduneFakeAudio: %s\n", fault.c_str());
        }
        std::fflush(stdout);
        return Fail("the library broke the platform's rules while the fake was installed: " +
                    Joined(faults));
    }
    return 1;
}

int SetVolume(FakeDevice* device, unsigned level, int muted) {
    float scalar = 0.0f;
    // FindDevice has recorded the reason already; calling Fail here would overwrite it.
    if (device == nullptr) {
        return 0;
    }
    if (!ToScalar(level, scalar)) {
        return Fail(TooHigh(level));
    }
    device->Volume().ChangeFromOutside(scalar, muted != 0);
    return 1;
}

int SetDefaultVolume(EDataFlow flow, unsigned level, int muted) {
    FakeAudio* const audio = InstalledAudio();
    if (audio == nullptr) {
        return 0;
    }
    FakeDevice* const device = flow == eRender ? audio->Enumerator().DefaultOutput()
                                               : audio->Enumerator().DefaultMicrophone();
    if (device == nullptr) {
        return Fail(flow == eRender ? "there is no default output"
                                    : "there is no default microphone");
    }
    return SetVolume(device, level, muted);
}

int SetDeviceVolume(const wchar_t* id, unsigned level, int muted) {
    FakeAudio* const audio = InstalledAudio();
    return audio != nullptr ? SetVolume(FindDevice(*audio, id), level, muted) : 0;
}

int ChangePresence(const wchar_t* id, bool present) {
    FakeAudio* const audio = InstalledAudio();
    // Null for want of an installation or of the device; either way the reason is recorded.
    FakeDevice* const device = audio != nullptr ? FindDevice(*audio, id) : nullptr;
    if (device == nullptr) {
        return 0;
    }
    // A device added or removed twice is refused, so the enumerator only hears of real changes.
    if (audio->Enumerator().IsPresent(*device) == present) {
        return Fail("the device \"" + Narrow(id) + "\" is " +
                    (present ? "present already" : "absent already"));
    }
    if (present) {
        audio->Enumerator().AddDevice(*device);
    } else {
        audio->Enumerator().RemoveDevice(*device);
    }
    return 1;
}

int SetDefault(const wchar_t* id, EDataFlow flow) {
    FakeAudio* const audio = InstalledAudio();
    FakeDevice* const device = audio != nullptr ? FindPresent(*audio, id, flow) : nullptr;
    if (device == nullptr) {
        return 0;
    }
    if (flow == eRender) {
        audio->Enumerator().SetDefault(device, true);
    } else {
        audio->Enumerator().SetDefaultCapture(device, true);
    }
    return 1;
}

int AddSession(unsigned processId, unsigned level, int muted) {
    FakeAudio* const audio = InstalledAudio();
    float scalar = 0.0f;
    if (audio == nullptr) {
        return 0;
    }
    if (!ToScalar(level, scalar)) {
        return Fail(TooHigh(level));
    }
    // 0 is refused before the look-up; any other id must belong to a process that runs at this
    // moment.
    if (processId == 0 || !ProcessRunning(processId)) {
        return Fail("no running process has the id " + std::to_string(processId));
    }
    FakeDevice* const output = audio->Enumerator().DefaultOutput();
    if (output == nullptr) {
        return Fail("there is no default output");
    }
    FakeSession& session = output->Sessions().AddSession(processId, scalar, muted != 0);
    // Recorded here because SetSessionVolume and ExpireSession find their sessions through this
    // vector alone, even after the default output has changed.
    installation->sessions.emplace_back(processId, &session);
    return 1;
}

// The listed sessions of that process, or none with the reason recorded.
std::vector<FakeSession*> SessionsOf(unsigned processId) {
    std::vector<FakeSession*> sessions = ListedSessions(processId);
    if (sessions.empty()) {
        Fail("the process " + std::to_string(processId) + " has no listed session");
    }
    return sessions;
}

int SetSessionVolume(unsigned processId, unsigned level, int muted) {
    float scalar = 0.0f;
    // Must come first: SessionsOf reads the installation without testing it for null.
    if (InstalledAudio() == nullptr) {
        return 0;
    }
    if (!ToScalar(level, scalar)) {
        return Fail(TooHigh(level));
    }
    const std::vector<FakeSession*> sessions = SessionsOf(processId);
    for (FakeSession* session : sessions) {
        session->ChangeFromOutside(scalar, muted != 0);
    }
    // With no session the loop did nothing, and SessionsOf has recorded why.
    return sessions.empty() ? 0 : 1;
}

int ExpireSession(unsigned processId) {
    if (InstalledAudio() == nullptr) {
        return 0;
    }
    // A list of its own, complete before the first state changes.
    const std::vector<FakeSession*> sessions = SessionsOf(processId);
    for (FakeSession* session : sessions) {
        session->ChangeState(AudioSessionStateExpired);
    }
    return sessions.empty() ? 0 : 1;
}

int WaitForReports() {
    FakeAudio* const audio = InstalledAudio();
    if (audio == nullptr) {
        return 0;
    }
    // The lock stays held during the wait, so every other export called meanwhile waits as well.
    audio->WaitForReports();
    return 1;
}

}  // namespace

extern "C" {

int FAKEAUDIO_CALL FakeAudio_Install(void) {
    return Guarded("FakeAudio_Install", [] { return Install(); });
}

int FAKEAUDIO_CALL FakeAudio_Uninstall(void) {
    return Guarded("FakeAudio_Uninstall", [] { return Uninstall(); });
}

int FAKEAUDIO_CALL FakeAudio_SetOutputVolume(unsigned int level, int muted) {
    return Guarded("FakeAudio_SetOutputVolume",
                   [=] { return SetDefaultVolume(eRender, level, muted); });
}

int FAKEAUDIO_CALL FakeAudio_SetMicrophoneVolume(unsigned int level, int muted) {
    return Guarded("FakeAudio_SetMicrophoneVolume",
                   [=] { return SetDefaultVolume(eCapture, level, muted); });
}

int FAKEAUDIO_CALL FakeAudio_SetDeviceVolume(const wchar_t* id, unsigned int level, int muted) {
    // The lambda copies the pointer, not the text, which is enough because the body has run by the
    // time Guarded returns.
    return Guarded("FakeAudio_SetDeviceVolume", [=] { return SetDeviceVolume(id, level, muted); });
}

int FAKEAUDIO_CALL FakeAudio_AddDevice(const wchar_t* id) {
    return Guarded("FakeAudio_AddDevice", [=] { return ChangePresence(id, true); });
}

int FAKEAUDIO_CALL FakeAudio_RemoveDevice(const wchar_t* id) {
    return Guarded("FakeAudio_RemoveDevice", [=] { return ChangePresence(id, false); });
}

int FAKEAUDIO_CALL FakeAudio_SetDefaultOutput(const wchar_t* id) {
    return Guarded("FakeAudio_SetDefaultOutput", [=] { return SetDefault(id, eRender); });
}

int FAKEAUDIO_CALL FakeAudio_SetDefaultMicrophone(const wchar_t* id) {
    return Guarded("FakeAudio_SetDefaultMicrophone", [=] { return SetDefault(id, eCapture); });
}

int FAKEAUDIO_CALL FakeAudio_AddSession(unsigned int processId, unsigned int level, int muted) {
    return Guarded("FakeAudio_AddSession", [=] { return AddSession(processId, level, muted); });
}

int FAKEAUDIO_CALL FakeAudio_SetSessionVolume(unsigned int processId, unsigned int level,
                                              int muted) {
    return Guarded("FakeAudio_SetSessionVolume",
                   [=] { return SetSessionVolume(processId, level, muted); });
}

int FAKEAUDIO_CALL FakeAudio_ExpireSession(unsigned int processId) {
    return Guarded("FakeAudio_ExpireSession", [=] { return ExpireSession(processId); });
}

int FAKEAUDIO_CALL FakeAudio_WaitForReports(void) {
    return Guarded("FakeAudio_WaitForReports", [] { return WaitForReports(); });
}

const char* FAKEAUDIO_CALL FakeAudio_LastFailure(void) {
    // Takes the lock itself, since Guarded can only return an int.
    std::lock_guard<std::mutex> hold(exportLock);
    try {
        handedOutFailure = lastFailure;
    } catch (const std::exception&) {
        // A literal needs no memory, which is what ran out if the copy threw.
        return "";
    }
    return handedOutFailure.c_str();
}

}  // extern "C"
