// The fault sweep: every platform call and allocation of the list in PlatformCallList.h, made to
// fail (and to give its other answers) in each scenario a host meets, one run at a time. Each run
// checks what the host then sees against the outcome below, and that every reference and COM
// initialisation is given back; what the platform refused to take back (an object, an event or
// process handle, a wait, a session callback) and what the library did that the platform forbids
// are part of the outcome, and none may be left without a fault. The sanitizer builds and
// valgrind add that nothing crashed or touched freed memory. The sweep prints its table of
// outcomes, which docs/reliability.md shows.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "PlatformCallList.h"
#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

constexpr UINT kDefaultMessage = 0x8001;
constexpr UINT kVolumeMessage = 0x8101;
constexpr UINT kChangesMessage = 0x8102;
const std::wstring kFirst = L"render-1";
const std::wstring kSecond = L"render-2";
const std::wstring kMicrophone = L"capture-1";
const std::wstring kOtherMicrophone = L"capture-2";
// The devices that the scenarios of devices by id reach by their ids: an output and a
// microphone that are not the defaults.
const std::wstring& kOutputById = kSecond;
const std::wstring& kMicrophoneById = kOtherMicrophone;
// In the world of those scenarios only: a disabled output, which no list shows, and which the
// probe has the platform forget, so that only the side learnt for it places its report.
const std::wstring kDisabled = L"render-3";
// The levels that the probes set on each device, so that a message tells which device it came
// from.
constexpr float kFirstProbeLevel = 0.41f;
constexpr float kSecondProbeLevel = 0.42f;
constexpr float kMicrophoneProbeLevel = 0.44f;
// The levels that the probe of devices by id sets later, and the one its output comes back with.
constexpr float kOutputByIdLevel = 0.45f;
constexpr float kMicrophoneByIdLevel = 0.46f;
constexpr float kReturnLevel = 0.47f;

// The messages of every application.
constexpr UINT kAppVolumeMessage = 0x8201;
constexpr UINT kAppListMessage = 0x8202;
// The processes of the world of the scenarios of applications: on the default output the chat
// with one session, the player with two and the recorder with one, beside the system sounds'
// session; on render-2 another program with one.
constexpr DWORD kChat = 100;
constexpr DWORD kPlayer = 300;
constexpr DWORD kRecorder = 400;
constexpr DWORD kOther = 600;
// The process that AppAdded starts, the one that the probe starts, and the one whose session
// starts after the teardown.
constexpr DWORD kNewcomer = 500;
constexpr DWORD kLatecomer = 700;
constexpr DWORD kAfterTeardown = 800;
// The levels that the probe of applications sets on a session of each, so that a message tells
// which application it came from.
constexpr float kChatProbeLevel = 0.51f;
constexpr float kPlayerProbeLevel = 0.53f;
constexpr float kOtherProbeLevel = 0.56f;
// The platform's wait on a process tells of its end on threads of its own: only the message says
// when that is done, and a run that is told nothing waits this long for it.
constexpr std::chrono::milliseconds kProcessEndWait{200};

// The sessions of the applications' world that the scenarios and the probe change.
struct Sessions {
    sim::SessionId chat{};
    sim::SessionId playerFirst{};
    sim::SessionId recorder{};
    sim::SessionId other{};
};

// What one run's host has, and in the scenarios of applications the sessions its platform holds.
// The windows: the host's, given to Ardune_InitEx, one registered for volume messages, in the
// scenarios of devices by id one registered for device changes and one that the probe registers
// on the devices by id (the probe of applications registers it for theirs), and one registered
// for the applications' messages.
struct World {
    HWND host = nullptr;
    HWND listener = nullptr;
    HWND changes = nullptr;
    HWND prober = nullptr;
    HWND apps = nullptr;
    Sessions sessions;
};

// What an action gives the host: its result, when it is a host call, and what it wrote to the
// host's place, when it reads ("" when it wrote nothing).
struct Answer {
    // Implicit, so that an action may return a host call's result alone.
    Answer(std::optional<int> of = std::nullopt, std::string written = {})
        : result(of), read(std::move(written)) {}
    std::optional<int> result;
    std::string read;
};

using Action = std::function<Answer(sim::Simulation&, const World&)>;

struct Scenario {
    const char* name;
    // Run without faults before the action; most initialise and register the listener.
    std::function<void(sim::Simulation&, const World&)> setup;
    // Run with the fault armed; host calls give their result, platform events none.
    Action action;
    // The default render device once the action has run.
    std::wstring defaultAfter = kFirst;
    // The action initialises the library, so the listener is registered after it.
    bool initialises = false;
    // A scenario of devices by id: its world has the disabled output too, and the probe also
    // reaches the devices by their ids and has the platform report device changes.
    bool byId = false;
    // A scenario of applications: its world has the processes and their sessions, and the probe
    // also lists the applications, changes them, starts and ends processes.
    bool apps = false;
};

void InitialiseAndRegister(sim::Simulation&, const World& world) {
    Ardune_InitEx(world.host, kDefaultMessage, 0);
    Ardune_Register(world.listener, kVolumeMessage);
}

// As above, and the listener registered for the microphone's messages too, which takes the
// microphone.
void InitialiseAndRegisterBoth(sim::Simulation& sim, const World& world) {
    InitialiseAndRegister(sim, world);
    Ardune_RegisterMicrophone(world.listener, kVolumeMessage);
}

// As InitialiseAndRegister, and a window registered for device changes, which learns the sides
// of every device the platform knows.
void InitialiseAndFollowChanges(sim::Simulation& sim, const World& world) {
    InitialiseAndRegister(sim, world);
    Ardune_RegisterDeviceChanges(world.changes, kChangesMessage);
}

// As above, and the listener registered on the output and the microphone reached by their ids,
// which takes both.
void InitialiseAndRegisterById(sim::Simulation& sim, const World& world) {
    InitialiseAndFollowChanges(sim, world);
    Ardune_RegisterDevice(kOutputById.c_str(), world.listener, kVolumeMessage);
    Ardune_RegisterDevice(kMicrophoneById.c_str(), world.listener, kVolumeMessage);
}

// As InitialiseAndRegister, and a window registered for the applications' messages, which takes
// the sessions.
void InitialiseAndRegisterApplications(sim::Simulation& sim, const World& world) {
    InitialiseAndRegister(sim, world);
    Ardune_RegisterApplications(world.apps, kAppVolumeMessage, kAppListMessage);
}

// Asks for the number of applications: the first call of applications takes the sessions.
void TakeApplications(sim::Simulation&, const World&) {
    unsigned int count = 0;
    Ardune_ListApplications(nullptr, 0, &count);
}

// As InitialiseAndRegisterApplications, and the sessions taken.
void InitialiseAndTakeApplications(sim::Simulation& sim, const World& world) {
    InitialiseAndRegisterApplications(sim, world);
    TakeApplications(sim, world);
}

template <class Call>
Action HostCall(Call call) {
    return [call](sim::Simulation&, const World&) { return Answer(call()); };
}

template <class Event>
Action PlatformEvent(Event event) {
    return [event](sim::Simulation& sim, const World&) {
        event(sim);
        sim.WaitForNotifications();
        return Answer();
    };
}

// What the platform does to the world's sessions.
template <class Event>
Action SessionEvent(Event event) {
    return [event](sim::Simulation& sim, const World& world) {
        event(sim, world.sessions);
        sim.WaitForNotifications();
        return Answer();
    };
}

std::string Joined(const std::vector<std::string>& parts, const char* none) {
    if (parts.empty()) {
        return none;
    }
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        joined += "+" + parts[i];
    }
    return joined;
}

std::string Narrow(const wchar_t* text) {
    std::string narrow;
    for (; *text != L'\0'; ++text) {
        narrow.push_back(static_cast<char>(*text));
    }
    return narrow;
}

// A read of a number into a place that starts at a value that no read gives.
template <class Value, class Read>
Action NumberRead(Read read) {
    return [read](sim::Simulation&, const World&) {
        constexpr Value kUnwritten = static_cast<Value>(777);
        Value value = kUnwritten;
        const int result = read(&value);
        return Answer(result, value == kUnwritten ? "" : std::to_string(value));
    };
}

// A read of a text into a place of ARDUNE_DEVICE_NAME_CAPACITY characters.
template <class Read>
Action TextRead(Read read) {
    return [read](sim::Simulation&, const World&) {
        std::vector<wchar_t> text(ARDUNE_DEVICE_NAME_CAPACITY, L'?');
        const int result = read(text.data(), static_cast<unsigned int>(text.size()));
        return Answer(result, text[0] == L'?' ? "" : Narrow(text.data()));
    };
}

// Ardune_ListDevices into a place that has room for the list: the ids as they were written, each
// NUL as "|", and the size it gave.
Action ListRead(int microphone, std::size_t room = 256) {
    return [microphone, room](sim::Simulation&, const World&) {
        std::vector<wchar_t> ids(room, L'?');
        unsigned int needed = 777;
        const int result = Ardune_ListDevices(microphone, ids.data(),
                                              static_cast<unsigned int>(ids.size()), &needed);
        if (ids[0] == L'?' && needed == 777) {
            return Answer(result);
        }
        std::string written;
        for (std::size_t at = 0; at < ids.size() && ids[at] != L'?'; ++at) {
            written.push_back(ids[at] == L'\0' ? '|' : static_cast<char>(ids[at]));
        }
        return Answer(result, written + " " + std::to_string(needed));
    };
}

// Ardune_ListApplications into a place with room for eight ids: the ids as they were written and
// the number it gave ("100+300+400 3").
Action ApplicationsRead() {
    return [](sim::Simulation&, const World&) {
        constexpr unsigned int kUnwritten = 777;
        std::vector<unsigned int> ids(8, kUnwritten);
        unsigned int count = kUnwritten;
        const int result =
            Ardune_ListApplications(ids.data(), static_cast<unsigned int>(ids.size()), &count);
        if (ids[0] == kUnwritten && count == kUnwritten) {
            return Answer(result);
        }
        std::vector<std::string> written;
        for (const unsigned int id : ids) {
            if (id != kUnwritten) {
                written.push_back(std::to_string(id));
            }
        }
        return Answer(result, Joined(written, "none") + " " + std::to_string(count));
    };
}

// A scenario of devices by id.
Scenario ById(const char* name, std::function<void(sim::Simulation&, const World&)> setup,
              Action action) {
    return {name, std::move(setup), std::move(action), kFirst, false, true};
}

// A scenario of applications.
Scenario OfApplications(const char* name, std::function<void(sim::Simulation&, const World&)> setup,
                        Action action, std::wstring defaultAfter = kFirst) {
    return {name, std::move(setup), std::move(action), std::move(defaultAfter), false, false, true};
}

std::vector<Scenario> Scenarios() {
    const auto nothing = [](sim::Simulation&, const World&) {};
    return {
        {"Init", nothing, HostCall([] { return Ardune_Init(); }), kFirst, true},
        {"InitEx", nothing,
         [](sim::Simulation&, const World& world) {
             return std::optional<int>(Ardune_InitEx(world.host, kDefaultMessage, 0));
         },
         kFirst, true},
        {"GetMute", InitialiseAndRegister, HostCall([] {
             int mute = 0;
             return Ardune_GetMute(&mute);
         })},
        {"SetMute", InitialiseAndRegister, HostCall([] { return Ardune_SetMute(1); })},
        {"GetVolumeLevel", InitialiseAndRegister, HostCall([] {
             unsigned int level = 0;
             return Ardune_GetVolumeLevel(&level);
         })},
        {"SetVolumeLevel", InitialiseAndRegister,
         HostCall([] { return Ardune_SetVolumeLevel(35); })},
        {"StepUp", InitialiseAndRegister, HostCall([] { return Ardune_VolumeLevelStepUp(); })},
        {"StepDown", InitialiseAndRegister, HostCall([] { return Ardune_VolumeLevelStepDown(); })},
        {"Register", InitialiseAndRegister,
         [](sim::Simulation&, const World& world) {
             return std::optional<int>(Ardune_Register(world.listener, kVolumeMessage));
         }},
        {"Unregister", InitialiseAndRegister,
         [](sim::Simulation&, const World& world) {
             return std::optional<int>(Ardune_Unregister(world.listener, kVolumeMessage));
         }},
        {"VolumeChange", InitialiseAndRegister,
         PlatformEvent([](sim::Simulation& sim) { sim.ChangeVolume(kFirst, 0.6f, FALSE); })},
        {"DefaultChange", InitialiseAndRegister, PlatformEvent([](sim::Simulation& sim) {
             sim.SwitchDefault(eRender, eMultimedia, kSecond);
         }),
         kSecond},
        {"Completion",
         [](sim::Simulation& sim, const World& world) {
             InitialiseAndRegister(sim, world);
             sim.SwitchDefault(eRender, eMultimedia, kSecond);
             sim.WaitForNotifications();
         },
         HostCall([] { return Ardune_OnDefaultDeviceChanged(); }), kSecond},
        {"Rebuild", InitialiseAndRegister, PlatformEvent([](sim::Simulation& sim) {
             sim.ReportDeviceState(kFirst.c_str(), DEVICE_STATE_ACTIVE);
         })},
        {"Teardown", InitialiseAndRegister,
         PlatformEvent([](sim::Simulation&) { Ardune_DeInit(); })},
        {"MicTaken", InitialiseAndRegister,
         [](sim::Simulation&, const World& world) {
             return std::optional<int>(Ardune_RegisterMicrophone(world.listener, kVolumeMessage));
         }},
        {"MicGetMute", InitialiseAndRegisterBoth, HostCall([] {
             int mute = 0;
             return Ardune_GetMicrophoneMute(&mute);
         })},
        {"MicSetLevel", InitialiseAndRegisterBoth,
         HostCall([] { return Ardune_SetMicrophoneVolumeLevel(35); })},
        {"MicVolumeChange", InitialiseAndRegisterBoth,
         PlatformEvent([](sim::Simulation& sim) { sim.ChangeVolume(L"capture-1", 0.6f, FALSE); })},
        {"MicSwitch", InitialiseAndRegisterBoth, PlatformEvent([](sim::Simulation& sim) {
             sim.SwitchDefault(eCapture, eConsole, L"capture-2");
         })},
        {"DeviceName", InitialiseAndRegister, HostCall([] {
             wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY];
             return Ardune_GetDeviceName(0, name, ARDUNE_DEVICE_NAME_CAPACITY);
         })},
        {"DefaultId", InitialiseAndRegister, TextRead([](wchar_t* id, unsigned int capacity) {
             return Ardune_GetDefaultDeviceId(0, id, capacity);
         })},
        {"MicDefaultId", InitialiseAndRegisterBoth,
         TextRead([](wchar_t* id, unsigned int capacity) {
             return Ardune_GetDefaultDeviceId(1, id, capacity);
         })},
        ById("ListOutputs", InitialiseAndRegisterById, ListRead(0)),
        ById("ListMics", InitialiseAndRegisterById, ListRead(1)),
        // More outputs than the list's own room holds: the list takes memory of the library's.
        ById(
            "ListManyOutputs",
            [](sim::Simulation& sim, const World& world) {
                InitialiseAndRegisterById(sim, world);
                for (int index = 0; index < 24; ++index) {
                    sim.AddDevice(L"{0.0.0.00000000}.{extra-output-" + std::to_wstring(index) +
                                      L"-of-many-with-a-long-id}",
                                  eRender);
                }
            },
            ListRead(0, 2048)),
        // The first call that names a device takes it.
        ById("IdTaken", InitialiseAndFollowChanges,
             NumberRead<unsigned int>([](unsigned int* level) {
                 return Ardune_GetDeviceVolumeLevel(kOutputById.c_str(), level);
             })),
        ById("IdGetMute", InitialiseAndRegisterById, NumberRead<int>([](int* mute) {
                 return Ardune_GetDeviceMute(kOutputById.c_str(), mute);
             })),
        ById("IdSetMute", InitialiseAndRegisterById,
             HostCall([] { return Ardune_SetDeviceMute(kOutputById.c_str(), 1); })),
        ById("IdGetLevel", InitialiseAndRegisterById,
             NumberRead<unsigned int>([](unsigned int* level) {
                 return Ardune_GetDeviceVolumeLevel(kMicrophoneById.c_str(), level);
             })),
        ById("IdSetLevel", InitialiseAndRegisterById,
             HostCall([] { return Ardune_SetDeviceVolumeLevel(kMicrophoneById.c_str(), 35); })),
        ById("IdName", InitialiseAndRegisterById,
             TextRead([](wchar_t* name, unsigned int capacity) {
                 return Ardune_GetDeviceNameById(kOutputById.c_str(), name, capacity);
             })),
        // A registration that names a device takes it.
        ById("IdRegister", InitialiseAndFollowChanges,
             [](sim::Simulation&, const World& world) {
                 return Answer(
                     Ardune_RegisterDevice(kOutputById.c_str(), world.listener, kVolumeMessage));
             }),
        ById("ChangesRegister", InitialiseAndRegister,
             [](sim::Simulation&, const World& world) {
                 return Answer(Ardune_RegisterDeviceChanges(world.changes, kChangesMessage));
             }),
        ById("IdVolumeChange", InitialiseAndRegisterById, PlatformEvent([](sim::Simulation& sim) {
                 sim.ChangeVolume(kOutputById, 0.6f, FALSE);
             })),
        ById("IdGone", InitialiseAndRegisterById, PlatformEvent([](sim::Simulation& sim) {
                 sim.ChangeDeviceState(kOutputById, DEVICE_STATE_NOTPRESENT);
             })),
        ById(
            "IdBack",
            [](sim::Simulation& sim, const World& world) {
                InitialiseAndRegisterById(sim, world);
                sim.ChangeDeviceState(kOutputById, DEVICE_STATE_NOTPRESENT);
                sim.WaitForNotifications();
                sim.WaitForThreadPool();
            },
            PlatformEvent([](sim::Simulation& sim) {
                sim.ChangeDeviceState(kOutputById, DEVICE_STATE_ACTIVE);
            })),
        // A device that the platform did not know when the host registered for it, nor when the
        // sides were learnt: its report is placed by asking the platform.
        ById(
            "IdAdded",
            [](sim::Simulation& sim, const World& world) {
                sim.RemoveDevice(kOutputById);
                InitialiseAndRegisterById(sim, world);
            },
            PlatformEvent([](sim::Simulation& sim) {
                sim.AddDevice(kOutputById, eRender);
                sim.SetEndpoint(kOutputById, 0.5f, FALSE);
                sim.ReportDeviceAdded(kOutputById.c_str());
            })),
        ById("IdRenamed", InitialiseAndRegisterById, PlatformEvent([](sim::Simulation& sim) {
                 sim.RenameDevice(kOutputById, L"Headphones (renamed)");
             })),
        ById("IdTeardown", InitialiseAndRegisterById,
             PlatformEvent([](sim::Simulation&) { Ardune_DeInit(); })),
        // The first call of applications takes the sessions: a list, or a registration.
        OfApplications("AppsTaken", InitialiseAndRegister, ApplicationsRead()),
        OfApplications("AppsList", InitialiseAndTakeApplications, ApplicationsRead()),
        OfApplications("AppLevel", InitialiseAndTakeApplications,
                       NumberRead<unsigned int>([](unsigned int* level) {
                           return Ardune_GetApplicationVolumeLevel(kPlayer, level);
                       })),
        OfApplications("AppMute", InitialiseAndTakeApplications, NumberRead<int>([](int* mute) {
                           return Ardune_GetApplicationMute(kPlayer, mute);
                       })),
        OfApplications("AppSetLevel", InitialiseAndTakeApplications,
                       HostCall([] { return Ardune_SetApplicationVolumeLevel(kPlayer, 35); })),
        OfApplications("AppSetMute", InitialiseAndTakeApplications,
                       HostCall([] { return Ardune_SetApplicationMute(kPlayer, 1); })),
        OfApplications("AppName", InitialiseAndTakeApplications,
                       TextRead([](wchar_t* name, unsigned int capacity) {
                           return Ardune_GetApplicationName(kPlayer, name, capacity);
                       })),
        OfApplications("AppsRegister", InitialiseAndRegister,
                       [](sim::Simulation&, const World& world) {
                           return Answer(Ardune_RegisterApplications(world.apps, kAppVolumeMessage,
                                                                     kAppListMessage));
                       }),
        OfApplications("AppVolumeChange", InitialiseAndTakeApplications,
                       SessionEvent([](sim::Simulation& sim, const Sessions& sessions) {
                           sim.ChangeSessionVolume(sessions.chat, 0.6f, FALSE);
                       })),
        OfApplications("AppAdded", InitialiseAndTakeApplications,
                       SessionEvent([](sim::Simulation& sim, const Sessions&) {
                           sim.AddProcess(kNewcomer, L"C:\\Tools\\newcomer.exe");
                           sim.AddSession(kFirst, kNewcomer, AudioSessionStateActive, 0.25f, FALSE);
                       })),
        OfApplications("AppExpired", InitialiseAndTakeApplications,
                       SessionEvent([](sim::Simulation& sim, const Sessions& sessions) {
                           sim.ChangeSessionState(sessions.recorder, AudioSessionStateExpired);
                       })),
        // The player's sessions stay as they were: only the platform's wait tells of its end.
        OfApplications("AppEnded", InitialiseAndTakeApplications,
                       [](sim::Simulation& sim, const World& world) {
                           sim.EndProcess(kPlayer);
                           sim.WaitForMessages(world.apps, 1, kProcessEndWait);
                           return Answer();
                       }),
        // The applications become render-2's, and then the host answers the default-device
        // message (in that order, so that each occurrence of a call is the same in every run).
        OfApplications(
            "AppsSwitch", InitialiseAndTakeApplications,
            [](sim::Simulation& sim, const World&) {
                sim.SwitchDefault(eRender, eMultimedia, kSecond);
                sim.WaitForNotifications();
                sim.WaitForThreadPool();
                return Answer(Ardune_OnDefaultDeviceChanged());
            },
            kSecond),
        OfApplications("AppsTeardown", InitialiseAndTakeApplications,
                       PlatformEvent([](sim::Simulation&) { Ardune_DeInit(); })),
    };
}

// What a host can see of one run.
struct Observation {
    std::optional<int> result;    // of the action, when it is a host call
    std::string read;             // what the action wrote to the host's place, when it reads
    std::size_t posted = 0;       // volume messages to the listener during the action
    std::size_t announced = 0;    // default-device messages to the host during the action
    std::string tells;            // device changes posted during the action
    bool ready = false;           // the level can be read afterwards
    std::string hears;            // which devices' changes reach the listener afterwards
    std::string reaches;          // which devices by id can be read and heard afterwards
    bool returns = false;         // the output by id is taken again after it goes and comes back
    std::string laterTells;       // which device changes are posted afterwards
    std::string appsTold;         // the applications' messages posted during the action
    std::string apps;             // the applications listed afterwards
    std::string appsReached;      // which applications can be heard and read afterwards
    bool arrivalHeard = false;    // a later new application is told of and listed
    bool endHeard = false;        // a later end of an application's process is told of
    bool follows = false;         // a later default-device change is followed to its end
    std::string appsAfterSwitch;  // what is told and listed of applications after it
    long kept = 0;                // library objects still alive after the teardown
    int openEvents = 0;           // event handles still open after the teardown
    int openProcesses = 0;        // process handles still open after the teardown
    int waits = 0;                // waits on processes still registered after the teardown
    int sessionCallbacks = 0;     // session callbacks still registered after the teardown
    std::string violations;       // what the library did that the platform forbids

    // The fields that differ from `normal`, or "=" when none does.
    std::string DifferenceFrom(const Observation& normal) const {
        std::vector<std::string> differences;
        if (result != normal.result) {
            differences.push_back(result ? std::to_string(*result) : "-");
        }
        // A 0 that wrote nothing says it all; what a call wrote otherwise is shown.
        if (read != normal.read && (result == normal.result || !read.empty())) {
            differences.push_back("reads " + (read.empty() ? std::string("nothing") : read));
        }
        if (posted != normal.posted) {
            differences.push_back("posted " + std::to_string(posted));
        }
        if (announced != normal.announced) {
            differences.push_back("announced " + std::to_string(announced));
        }
        if (tells != normal.tells) {
            differences.push_back("tells " + tells);
        }
        if (ready != normal.ready) {
            differences.push_back(ready ? "ready" : "not ready");
        }
        if (hears != normal.hears) {
            differences.push_back("hears " + hears);
        }
        if (reaches != normal.reaches) {
            differences.push_back("reaches " + reaches);
        }
        if (returns != normal.returns) {
            differences.push_back(returns ? "hears render-2 return" : "misses render-2 return");
        }
        if (laterTells != normal.laterTells) {
            differences.push_back("later tells " + laterTells);
        }
        if (appsTold != normal.appsTold) {
            differences.push_back("apps told " + appsTold);
        }
        if (apps != normal.apps) {
            differences.push_back("lists " + apps);
        }
        if (appsReached != normal.appsReached) {
            differences.push_back("reaches apps " + appsReached);
        }
        if (arrivalHeard != normal.arrivalHeard) {
            differences.push_back(arrivalHeard ? "hears a new app" : "misses a new app");
        }
        if (endHeard != normal.endHeard) {
            differences.push_back(endHeard ? "hears an app end" : "misses an app end");
        }
        if (follows != normal.follows) {
            differences.push_back(follows ? "follows" : "stuck");
        }
        if (appsAfterSwitch != normal.appsAfterSwitch) {
            differences.push_back("after the switch " + appsAfterSwitch);
        }
        if (kept != normal.kept) {
            differences.push_back("keeps " + std::to_string(kept));
        }
        if (openEvents != normal.openEvents) {
            differences.push_back("leaves " + std::to_string(openEvents) + " event open");
        }
        if (openProcesses != normal.openProcesses) {
            differences.push_back("leaves " + std::to_string(openProcesses) + " process open");
        }
        if (waits != normal.waits) {
            differences.push_back("leaves " + std::to_string(waits) + " wait registered");
        }
        if (sessionCallbacks != normal.sessionCallbacks) {
            differences.push_back("leaves " + std::to_string(sessionCallbacks) +
                                  " session callback registered");
        }
        if (violations != normal.violations) {
            differences.push_back("violates: " + violations);
        }
        if (differences.empty()) {
            return "=";
        }
        std::string joined = differences.front();
        for (std::size_t i = 1; i < differences.size(); ++i) {
            joined += ", " + differences[i];
        }
        return joined;
    }
};

// One way of making a listed call misbehave: an answer for every occurrence in the action, or for
// only one of them.
struct Variant {
    const char* call;
    OtherAnswer answer;
    int only = 0;  // 1-based occurrence, or 0 for every one

    std::string Label() const {
        std::string label = std::string(call) + " " + answer.label;
        return only == 0 ? label : label + " #" + std::to_string(only);
    }
};

// The outcomes that differ from the scenario's normal one, as the table shows them. Every other
// run must look to the host exactly like the run without a fault.
using OutcomeTable = std::map<std::string, std::map<std::string, std::string>>;

// A list that cannot be read whole is not given at all, whichever of its devices cannot be read:
// 0, with nothing written. ListManyOutputs lists 26 outputs.
OutcomeTable WithEveryDeviceOfTheLists(OutcomeTable outcomes) {
    constexpr int kMostListed = 26;
    for (const char* scenario : {"ListOutputs", "ListMics", "ListManyOutputs"}) {
        for (const std::string call : {"IMMDeviceCollection::Item fails", "GetId fails"}) {
            for (int only = 1; only <= kMostListed; ++only) {
                outcomes[scenario][call + " #" + std::to_string(only)] = "0";
            }
        }
    }
    return outcomes;
}

const OutcomeTable& ExpectedOutcomes() {
    static const OutcomeTable outcomes = WithEveryDeviceOfTheLists({
        // An initialisation without enumerator, or memory for the controller, the device set or
        // the applications' set, fails and can be tried again; without a device, control or
        // volume callback it succeeds, less able.
        // Without a target it follows default-device changes by itself, but for want of its
        // device client.
        {"Init",
         {
             {"CoCreateInstance fails", "0, not ready, hears nobody, stuck"},
             {"new VolumeControl fails", "0, not ready, hears nobody, stuck"},
             {"new AudioDeviceNotify fails", "stuck"},
             {"RegisterEndpointNotificationCallback fails", "stuck"},
             {"new VolumeNotify fails", "hears nobody"},
             {"new DeviceSet fails", "0, not ready, hears nobody, stuck"},
             {"new ApplicationSet fails", "0, not ready, hears nobody, stuck"},
             {"GetDefaultAudioEndpoint fails", "not ready, hears nobody"},
             {"Activate fails", "not ready, hears nobody"},
             {"RegisterControlChangeNotify fails", "hears nobody"},
         }},
        // Without the device client or its registration, default-device changes are not
        // followed; without the hand-off event the library follows them by itself.
        {"InitEx",
         {
             {"CoCreateInstance fails", "0, not ready, hears nobody, stuck"},
             {"new VolumeControl fails", "0, not ready, hears nobody, stuck"},
             {"new AudioDeviceNotify fails", "stuck"},
             {"new VolumeNotify fails", "hears nobody"},
             {"new DeviceSet fails", "0, not ready, hears nobody, stuck"},
             {"new ApplicationSet fails", "0, not ready, hears nobody, stuck"},
             {"RegisterEndpointNotificationCallback fails", "stuck"},
             {"GetDefaultAudioEndpoint fails", "not ready, hears nobody"},
             {"Activate fails", "not ready, hears nobody"},
             {"RegisterControlChangeNotify fails", "hears nobody"},
         }},
        {"GetMute",
         {
             {"GetMute fails", "0"},
         }},
        // A refused change is not made, so nobody is told of it; a lost post is only lost.
        {"SetMute",
         {
             {"SetMute fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"GetVolumeLevel",
         {
             {"GetMasterVolumeLevelScalar fails", "0"},
         }},
        {"SetVolumeLevel",
         {
             {"SetMasterVolumeLevelScalar fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"StepUp",
         {
             {"VolumeStepUp fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"StepDown",
         {
             {"VolumeStepDown fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        // No memory for the entry: 0, and the list as it was.
        {"Register",
         {
             {"new WindowRegistration fails", "0"},
         }},
        {"VolumeChange",
         {
             {"PostMessageW fails", "posted 0"},
         }},
        // A host whose window cannot be posted to would never answer: the library takes the new
        // device itself, as for a host that is never told.
        {"DefaultChange",
         {
             {"PostMessageW fails", "announced 0, ready, hears render-2"},
         }},
        // A wait that is not satisfied changes nothing: the old control still speaks.
        {"Completion",
         {
             {"Activate fails", "not ready, hears nobody"},
             {"RegisterControlChangeNotify fails", "hears nobody"},
             {"WaitForSingleObject WAIT_FAILED", "0, not ready, hears render-1"},
             {"WaitForSingleObject WAIT_TIMEOUT", "0, not ready, hears render-1"},
         }},
        // A rebuild that cannot finish leaves the controller not ready until the next change; the
        // registrations are the controller's, whatever callback could be made.
        {"Rebuild",
         {
             {"new VolumeNotify fails", "not ready, hears nobody"},
             {"GetDefaultAudioEndpoint fails", "not ready, hears nobody"},
             {"Activate fails", "not ready, hears nobody"},
             {"RegisterControlChangeNotify fails", "hears nobody"},
         }},
        // Without memory for its controller, its callback or the entry, the microphone's first
        // registration is refused. A later call makes the controller or the entry again; a
        // callback that could not be made waits for the next rebuild, as the output's does, and
        // until then later registrations are refused too.
        {"MicTaken",
         {
             {"new VolumeControl fails", "0"},
             {"new VolumeNotify fails", "0"},
             {"new WindowRegistration fails", "0"},
         }},
        {"MicGetMute",
         {
             {"GetMute fails", "0"},
         }},
        {"MicSetLevel",
         {
             {"SetMasterVolumeLevelScalar fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"MicVolumeChange",
         {
             {"PostMessageW fails", "posted 0"},
         }},
        // The microphone follows a switch by itself and tells its windows of the new device; what
        // keeps it from reading the new device's state keeps it from telling.
        {"MicSwitch",
         {
             {"GetDevice fails", "posted 0"},
             {"Activate fails", "posted 0"},
             {"GetMute fails", "posted 0"},
             {"GetMasterVolumeLevelScalar fails", "posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"DeviceName",
         {
             {"OpenPropertyStore fails", "0"},
             {"GetValue fails", "0"},
         }},
        // A device client the platform would not let go of stays alive, detached; an event the
        // platform would not close is its own.
        {"Teardown",
         {
             {"UnregisterEndpointNotificationCallback fails", "keeps 1"},
             {"CloseHandle fails", "leaves 1 event open"},
         }},
        {"DefaultId",
         {
             {"GetId fails", "0"},
         }},
        {"MicDefaultId",
         {
             {"GetId fails", "0"},
         }},
        // A list that cannot be read whole is not given at all: 0, with nothing written (each
        // device's occurrences: WithEveryDeviceOfTheLists).
        {"ListOutputs",
         {
             {"EnumAudioEndpoints fails", "0"},
             {"IMMDeviceCollection::GetCount fails", "0"},
             {"IMMDeviceCollection::Item fails", "0"},
             {"GetId fails", "0"},
         }},
        {"ListManyOutputs",
         {
             {"new DeviceList fails", "0"},
             {"EnumAudioEndpoints fails", "0"},
             {"IMMDeviceCollection::GetCount fails", "0"},
             {"IMMDeviceCollection::Item fails", "0"},
             {"GetId fails", "0"},
         }},
        {"ListMics",
         {
             {"EnumAudioEndpoints fails", "0"},
             {"IMMDeviceCollection::GetCount fails", "0"},
             {"IMMDeviceCollection::Item fails", "0"},
             {"GetId fails", "0"},
         }},
        // Without memory for the controller or its id, or with an id the platform does not find,
        // nothing is kept and a later call takes the device. Any other step that fails while the
        // device is taken is done again by the next call that finds it undone (a read or a set
        // takes the device again, a registration also makes and registers its callback), so the
        // probe after it finds the device whole. Only the device client is not made or
        // registered again: without it the controller never hears its device go and come back.
        {"IdTaken",
         {
             {"new VolumeControl fails", "0"},
             {"new AudioDeviceNotify fails", "misses render-2 return"},
             {"new DeviceText fails", "0"},
             {"RegisterEndpointNotificationCallback fails", "misses render-2 return"},
             {"GetDevice fails", "0"},
             {"GetDevice fails #1", "0"},
             {"GetState fails", "0"},
             {"Activate fails", "0"},
             {"GetMasterVolumeLevelScalar fails", "0"},
         }},
        {"IdGetMute",
         {
             {"GetMute fails", "0"},
         }},
        {"IdSetMute",
         {
             {"SetMute fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"IdGetLevel",
         {
             {"GetMasterVolumeLevelScalar fails", "0"},
         }},
        {"IdSetLevel",
         {
             {"SetMasterVolumeLevelScalar fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"IdName",
         {
             {"OpenPropertyStore fails", "0"},
             {"GetValue fails", "0"},
         }},
        // No memory for the controller, its id, its callback or the entry: 0, and nobody is
        // registered. A registration takes any id, so one whose device the platform would not
        // hand out is kept, as for a device not present now; what the taking left undone the next
        // call does, as in IdTaken.
        {"IdRegister",
         {
             {"new VolumeControl fails", "0, hears render-1"},
             {"new AudioDeviceNotify fails", "misses render-2 return"},
             {"new VolumeNotify fails", "0, hears render-1"},
             {"new WindowRegistration fails", "0, hears render-1"},
             {"new DeviceText fails", "0, hears render-1"},
             {"RegisterEndpointNotificationCallback fails", "misses render-2 return"},
             {"GetDevice fails", "hears render-1"},
             {"GetState fails", "hears render-1"},
             {"Activate fails", "hears render-1"},
             {"RegisterControlChangeNotify fails", "hears render-1"},
         }},
        // The registration stands when the platform will not tell the sides, each device's on its
        // own (the disabled output is the fifth device listed): a report of a device that is gone
        // by then is not posted, since nothing places it. Without memory to keep a side, the call
        // answers 0 and registers nothing.
        {"ChangesRegister",
         {
             {"new WindowRegistration fails", "0, later tells nothing"},
             {"new DeviceText fails", "0, later tells nothing"},
             {"new DeviceText fails #1", "0, later tells nothing"},
             {"new DeviceText fails #2", "0, later tells nothing"},
             {"new DeviceText fails #3", "0, later tells nothing"},
             {"new DeviceText fails #4", "0, later tells nothing"},
             {"new DeviceText fails #5", "0, later tells nothing"},
             {"new DeviceText fails #6", "0, later tells nothing"},
             {"new DeviceText fails #7", "0, later tells nothing"},
             {"new DeviceText fails #8", "0, later tells nothing"},
             {"new DeviceText fails #9", "0, later tells nothing"},
             {"new DeviceText fails #10", "0, later tells nothing"},
             {"EnumAudioEndpoints fails", "later tells renamed microphone"},
             {"IMMDeviceCollection::GetCount fails", "later tells renamed microphone"},
             {"IMMDeviceCollection::Item fails", "later tells renamed microphone"},
             {"IMMDeviceCollection::Item fails #1", "later tells renamed microphone"},
             {"IMMDeviceCollection::Item fails #2", "later tells renamed microphone"},
             {"IMMDeviceCollection::Item fails #3", "later tells renamed microphone"},
             {"IMMDeviceCollection::Item fails #4", "later tells renamed microphone"},
             {"IMMDeviceCollection::Item fails #5", "later tells renamed microphone"},
             {"QueryInterface fails", "later tells renamed microphone"},
             {"QueryInterface fails #5", "later tells renamed microphone"},
             {"IMMEndpoint::GetDataFlow fails", "later tells renamed microphone"},
             {"IMMEndpoint::GetDataFlow fails #5", "later tells renamed microphone"},
             {"GetId fails", "later tells renamed microphone"},
             {"GetId fails #5", "later tells renamed microphone"},
         }},
        {"IdVolumeChange",
         {
             {"PostMessageW fails", "posted 0"},
         }},
        // The output's controller rebuilds too (#1), as in Rebuild; the device's own controller
        // gives back what it held, whatever fails, and takes the device again when it returns.
        {"IdGone",
         {
             {"new VolumeNotify fails", "not ready, hears capture-2"},
             {"new VolumeNotify fails #1", "not ready, hears capture-2"},
             {"GetDefaultAudioEndpoint fails", "not ready, hears capture-2"},
             {"Activate fails", "not ready, hears capture-2"},
             {"RegisterControlChangeNotify fails", "hears capture-2"},
             {"PostMessageW fails", "tells nothing"},
         }},
        // #1 is the output's rebuild, #2 the device's: a device that cannot be taken again stays
        // unusable and silent until its next report, as a rebuild of the output does; what keeps
        // it from reading the device's state keeps it from telling its windows.
        {"IdBack",
         {
             {"new VolumeNotify fails", "posted 0, not ready, hears capture-2"},
             {"new VolumeNotify fails #1", "not ready, hears render-2+capture-2"},
             {"new VolumeNotify fails #2", "posted 0, hears render-1+capture-2"},
             {"GetDefaultAudioEndpoint fails", "not ready, hears render-2+capture-2"},
             {"GetDevice fails", "posted 0, hears render-1+capture-2"},
             {"GetState fails", "posted 0, hears render-1+capture-2"},
             {"Activate fails", "posted 0, not ready, hears capture-2"},
             {"Activate fails #1", "not ready, hears render-2+capture-2"},
             {"Activate fails #2", "posted 0, hears render-1+capture-2"},
             {"RegisterControlChangeNotify fails", "hears capture-2, reaches capture-2"},
             {"RegisterControlChangeNotify fails #1", "hears render-2+capture-2"},
             {"RegisterControlChangeNotify fails #2",
              "hears render-1+capture-2, reaches capture-2"},
             {"GetMute fails", "posted 0"},
             {"GetMasterVolumeLevelScalar fails", "posted 0"},
             {"PostMessageW fails", "posted 0, tells nothing"},
             {"PostMessageW fails #1", "tells nothing"},
             {"PostMessageW fails #2", "posted 0"},
         }},
        // #1 places the report by asking the platform for the device's flow: a device it cannot
        // place is not told of. #2 is the device's controller taking it, as in IdBack.
        {"IdAdded",
         {
             {"new VolumeNotify fails", "posted 0, hears render-1+capture-2"},
             {"GetDevice fails", "posted 0, tells nothing, hears render-1+capture-2"},
             {"GetDevice fails #1", "tells nothing"},
             {"GetDevice fails #2", "posted 0, hears render-1+capture-2"},
             {"QueryInterface fails", "tells nothing"},
             {"IMMEndpoint::GetDataFlow fails", "tells nothing"},
             {"GetState fails", "posted 0, hears render-1+capture-2"},
             {"Activate fails", "posted 0, hears render-1+capture-2"},
             {"RegisterControlChangeNotify fails", "hears render-1+capture-2, reaches capture-2"},
             {"GetMute fails", "posted 0"},
             {"GetMasterVolumeLevelScalar fails", "posted 0"},
             {"PostMessageW fails", "posted 0, tells nothing"},
             {"PostMessageW fails #1", "tells nothing"},
             {"PostMessageW fails #2", "posted 0"},
         }},
        {"IdRenamed",
         {
             {"PostMessageW fails", "tells nothing"},
         }},
        // Each controller's device client that the platform would not let go of stays alive:
        // the output's and the two devices'.
        {"IdTeardown",
         {
             {"UnregisterEndpointNotificationCallback fails", "keeps 3"},
             {"UnregisterEndpointNotificationCallback fails #1", "keeps 1"},
             {"UnregisterEndpointNotificationCallback fails #2", "keeps 1"},
             {"UnregisterEndpointNotificationCallback fails #3", "keeps 1"},
             {"CloseHandle fails", "leaves 1 event open"},
         }},
        // The first call of applications takes the sessions, by work on a thread of the pool; where
        // the session manager or its list cannot be had it answers 0 with the platform's reason.
        // The sessions are the chat's (#1), the player's first (#2), the recorder's (#3) and the
        // player's second, which changes nothing that the probe sees; each takes two QueryInterface
        // calls, and the first callback made is the one for new sessions. Each session's process is
        // opened to see that it runs (OpenProcess #1 to #4: a refusal is taken for a process that
        // runs; a handle the platform would not close is its own), then each process is opened to
        // be watched (#5 is the chat's, which the probe ends): a process that cannot be opened or
        // waited on is kept unwatched, so that it is not tried again at every turn of the work, its
        // end is never heard, and its application stays listed after it. A taking that fails or
        // misses something is mended by the next call, which takes the sessions again and waits
        // for it:
        // - a refusal while the sessions are taken (Activate, GetSessionEnumerator, the list's
        //   GetCount) is the answer of the action's call alone;
        // - a session that cannot be followed (no memory for its record or its callback, or a
        //   refusal of GetSession, QueryInterface, its state, process id, level, mute or the
        //   registration of its callback) is missing from the action's answer alone;
        // - without the callback for new sessions, its registration, or the multithreaded apartment
        //   for the work (CoInitializeEx), the action answers as normal and the next call mends.
        {"AppsTaken",
         {
             {"new SessionRecord fails", "reads none 0"},
             {"new SessionRecord fails #1", "reads 300+400 2"},
             {"new SessionRecord fails #3", "reads 100+300 2"},
             {"new SessionCallback fails", "reads none 0"},
             {"new SessionCallback fails #2", "reads 300+400 2"},
             {"new SessionCallback fails #4", "reads 100+300 2"},
             {"QueryInterface fails", "reads none 0"},
             {"QueryInterface fails #1", "reads 300+400 2"},
             {"QueryInterface fails #2", "reads 300+400 2"},
             {"QueryInterface fails #5", "reads 100+300 2"},
             {"QueryInterface fails #6", "reads 100+300 2"},
             {"Activate fails", "0"},
             {"GetSessionEnumerator fails", "0"},
             {"IAudioSessionEnumerator::GetCount fails", "0"},
             {"GetSession fails", "reads none 0"},
             {"GetSession fails #1", "reads 300+400 2"},
             {"GetSession fails #3", "reads 100+300 2"},
             {"IAudioSessionControl::GetState fails", "reads none 0"},
             {"IAudioSessionControl::GetState fails #1", "reads 300+400 2"},
             {"IAudioSessionControl::GetState fails #3", "reads 100+300 2"},
             {"GetProcessId fails", "reads none 0"},
             {"GetProcessId fails #1", "reads 300+400 2"},
             {"GetProcessId fails #3", "reads 100+300 2"},
             {"RegisterAudioSessionNotification fails", "reads none 0"},
             {"RegisterAudioSessionNotification fails #1", "reads 300+400 2"},
             {"RegisterAudioSessionNotification fails #3", "reads 100+300 2"},
             {"ISimpleAudioVolume::GetMasterVolume fails", "reads none 0"},
             {"ISimpleAudioVolume::GetMasterVolume fails #1", "reads 300+400 2"},
             {"ISimpleAudioVolume::GetMasterVolume fails #3", "reads 100+300 2"},
             {"ISimpleAudioVolume::GetMute fails", "reads none 0"},
             {"ISimpleAudioVolume::GetMute fails #1", "reads 300+400 2"},
             {"ISimpleAudioVolume::GetMute fails #3", "reads 100+300 2"},
             {"CloseHandle fails", "leaves 4 process open"},
             {"CloseHandle fails #1", "leaves 1 process open"},
             {"CloseHandle fails #2", "leaves 1 process open"},
             {"CloseHandle fails #3", "leaves 1 process open"},
             {"CloseHandle fails #4", "leaves 1 process open"},
             {"OpenProcess fails", "misses an app end"},
             {"OpenProcess fails #5", "misses an app end"},
             {"RegisterWaitForSingleObject fails", "misses an app end"},
             {"RegisterWaitForSingleObject fails #1", "misses an app end"},
             {"TrySubmitThreadpoolCallback fails", "0"},
         }},
        // A read that the platform refuses answers 0, with nothing written.
        {"AppLevel",
         {
             {"ISimpleAudioVolume::GetMasterVolume fails", "0"},
         }},
        {"AppMute",
         {
             {"ISimpleAudioVolume::GetMute fails", "0"},
             {"ISimpleAudioVolume::GetMute fails #1", "0"},
             {"ISimpleAudioVolume::GetMute fails #2", "0"},
         }},
        // A change that the platform refuses is not made, so nobody is told of it; one that the
        // player's second session refuses (#2) answers 0 with the first session changed and told
        // of. A lost post is only lost (each of the two sessions tells of its change).
        {"AppSetLevel",
         {
             {"ISimpleAudioVolume::SetMasterVolume fails", "0, apps told nothing"},
             {"ISimpleAudioVolume::SetMasterVolume fails #1", "0, apps told nothing"},
             {"ISimpleAudioVolume::SetMasterVolume fails #2", "0, apps told 300 at 35"},
             {"PostMessageW fails", "apps told nothing"},
             {"PostMessageW fails #1", "apps told 300 at 35"},
             {"PostMessageW fails #2", "apps told 300 at 35"},
         }},
        {"AppSetMute",
         {
             {"ISimpleAudioVolume::SetMute fails", "0, apps told nothing"},
             {"ISimpleAudioVolume::SetMute fails #1", "0, apps told nothing"},
             {"ISimpleAudioVolume::SetMute fails #2", "0, apps told 300 at 30"},
             {"PostMessageW fails", "apps told nothing"},
             {"PostMessageW fails #1", "apps told 300 at 30 muted"},
             {"PostMessageW fails #2", "apps told 300 at 30"},
         }},
        // A process that Windows will not open or name answers 0 with nothing written; a handle
        // that the platform would not close is its own.
        {"AppName",
         {
             {"CloseHandle fails", "leaves 1 process open"},
             {"OpenProcess fails", "0"},
             {"QueryFullProcessImageNameW fails", "0"},
         }},
        // A first registration takes the sessions, and is kept whatever the taking met: it
        // answers 1, and the rest is as in AppsTaken (not yet mended either). No memory for the
        // entry: 0, and the list as it was.
        {"AppsRegister",
         {
             {"new WindowRegistration fails", "0"},
             {"CloseHandle fails", "leaves 4 process open"},
             {"CloseHandle fails #1", "leaves 1 process open"},
             {"CloseHandle fails #2", "leaves 1 process open"},
             {"CloseHandle fails #3", "leaves 1 process open"},
             {"CloseHandle fails #4", "leaves 1 process open"},
             {"OpenProcess fails", "misses an app end"},
             {"OpenProcess fails #5", "misses an app end"},
             {"RegisterWaitForSingleObject fails", "misses an app end"},
             {"RegisterWaitForSingleObject fails #1", "misses an app end"},
         }},
        {"AppVolumeChange",
         {
             {"PostMessageW fails", "apps told nothing"},
         }},
        // A new session that cannot be followed (no memory to note it or follow it, or a refusal
        // of one of its calls) is not told of, but the next call of applications takes the
        // sessions again and lists it, and tells the hosts to list again; so does the next call
        // after a failed submission of the work.
        {"AppAdded",
         {
             {"new SessionRecord fails", "apps told nothing"},
             {"new SessionRecord fails #1", "apps told nothing"},
             {"new SessionRecord fails #2", "apps told nothing"},
             {"new SessionCallback fails", "apps told nothing"},
             {"QueryInterface fails", "apps told nothing"},
             {"QueryInterface fails #1", "apps told nothing"},
             {"QueryInterface fails #2", "apps told nothing"},
             {"IAudioSessionControl::GetState fails", "apps told nothing"},
             {"GetProcessId fails", "apps told nothing"},
             {"RegisterAudioSessionNotification fails", "apps told nothing"},
             {"ISimpleAudioVolume::GetMasterVolume fails", "apps told nothing"},
             {"ISimpleAudioVolume::GetMute fails", "apps told nothing"},
             {"PostMessageW fails", "apps told nothing"},
             {"TrySubmitThreadpoolCallback fails", "apps told nothing"},
             {"CloseHandle fails", "leaves 1 process open"},
         }},
        // A session callback that the platform would not unregister stays alive, detached, as a
        // device client does; a process handle that it would not close is its own. A wait on a
        // process that would not be unregistered keeps its watch and its handle, and is ended at
        // the work's next turn; at the teardown it keeps the set alive, cut off, for its callback.
        {"AppExpired",
         {
             {"UnregisterAudioSessionNotification fails",
              "keeps 1, leaves 1 session callback registered"},
             {"CloseHandle fails", "leaves 1 process open"},
             {"PostMessageW fails", "apps told nothing"},
             {"TrySubmitThreadpoolCallback fails", "apps told nothing"},
         }},
        // As in AppExpired; the wait on the ended process has run its callback, so closing its
        // handle after a failed unregistration is no use of it.
        {"AppEnded",
         {
             {"UnregisterAudioSessionNotification fails",
              "keeps 2, leaves 2 session callback registered"},
             {"UnregisterAudioSessionNotification fails #1",
              "keeps 1, leaves 1 session callback registered"},
             {"UnregisterAudioSessionNotification fails #2",
              "keeps 1, leaves 1 session callback registered"},
             {"CloseHandle fails", "leaves 1 process open"},
             {"PostMessageW fails", "apps told nothing"},
             {"TrySubmitThreadpoolCallback fails", "apps told nothing"},
         }},
        // The host answers the default-device message: the applications become render-2's, and
        // their registrations are told to list them again. The output's steps fail as in Completion
        // (Activate #1 is the session manager's, #2 the output's volume control; PostMessageW #1
        // the default-device message, which the library then does without, #2 the list message).
        // What was taken of render-1 is let go of whatever fails, as in AppExpired; what fails
        // while render-2's sessions are taken does what it does in AppsTaken, and is not yet mended
        // either.
        {"AppsSwitch",
         {
             {"GetDevice fails",
              "not ready, hears nobody, lists fails, reaches apps nothing, misses a new app, "
              "misses an app end"},
             {"Activate fails", "not ready, hears nobody"},
             {"Activate fails #2", "not ready, hears nobody"},
             {"RegisterControlChangeNotify fails", "hears nobody"},
             {"UnregisterSessionNotification fails",
              "keeps 1, leaves 1 session callback registered"},
             {"UnregisterAudioSessionNotification fails",
              "keeps 4, leaves 4 session callback registered"},
             {"UnregisterAudioSessionNotification fails #1",
              "keeps 1, leaves 1 session callback registered"},
             {"UnregisterAudioSessionNotification fails #2",
              "keeps 1, leaves 1 session callback registered"},
             {"UnregisterAudioSessionNotification fails #3",
              "keeps 1, leaves 1 session callback registered"},
             {"UnregisterAudioSessionNotification fails #4",
              "keeps 1, leaves 1 session callback registered"},
             {"SetEvent fails", "0, not ready, hears render-1"},
             {"WaitForSingleObject WAIT_FAILED", "0, not ready, hears render-1"},
             {"WaitForSingleObject WAIT_TIMEOUT", "0, not ready, hears render-1"},
             {"CloseHandle fails", "leaves 4 process open"},
             {"CloseHandle fails #1", "leaves 1 process open"},
             {"CloseHandle fails #2", "leaves 1 process open"},
             {"CloseHandle fails #3", "leaves 1 process open"},
             {"OpenProcess fails", "misses an app end"},
             {"RegisterWaitForSingleObject fails", "misses an app end"},
             {"PostMessageW fails", "announced 0, apps told nothing"},
             {"PostMessageW fails #1", "announced 0"},
             {"PostMessageW fails #2", "apps told nothing"},
             {"TrySubmitThreadpoolCallback fails", "apps told nothing"},
             {"TrySubmitThreadpoolCallback fails #2", "apps told nothing"},
             {"WaitForSingleObject WAIT_FAILED #2", "0, not ready, hears render-1"},
             {"WaitForSingleObject WAIT_TIMEOUT #2", "0, not ready, hears render-1"},
             {"CloseHandle fails #4", "leaves 1 process open"},
             {"OpenProcess fails #2", "misses an app end"},
         }},
        // What the platform would not unregister stays alive, detached (the output's device client,
        // the callback for new sessions, each session's callback), and a handle that it would not
        // close is its own (CloseHandle #1 to #3 are the processes', #4 the hand-off's event). Not
        // yet mended, as in AppExpired: a wait that cannot be unregistered has its process's handle
        // closed under it and what its callback is given freed.
        {"AppsTeardown",
         {
             {"UnregisterEndpointNotificationCallback fails", "keeps 1"},
             {"UnregisterSessionNotification fails",
              "keeps 1, leaves 1 session callback registered"},
             {"UnregisterAudioSessionNotification fails",
              "keeps 4, leaves 4 session callback registered"},
             {"UnregisterAudioSessionNotification fails #1",
              "keeps 1, leaves 1 session callback registered"},
             {"UnregisterAudioSessionNotification fails #2",
              "keeps 1, leaves 1 session callback registered"},
             {"UnregisterAudioSessionNotification fails #3",
              "keeps 1, leaves 1 session callback registered"},
             {"UnregisterAudioSessionNotification fails #4",
              "keeps 1, leaves 1 session callback registered"},
             {"CloseHandle fails", "leaves 1 event open, leaves 3 process open"},
             {"CloseHandle fails #1", "leaves 1 process open"},
             {"CloseHandle fails #2", "leaves 1 process open"},
             {"CloseHandle fails #3", "leaves 1 process open"},
             {"CloseHandle fails #4", "leaves 1 event open"},
             {"UnregisterWaitEx fails", "keeps 5, leaves 3 process open, leaves 3 wait registered"},
         }},
    });
    return outcomes;
}

std::string ExpectedOutcome(const Scenario& scenario, const Variant& variant) {
    const auto forScenario = ExpectedOutcomes().find(scenario.name);
    if (forScenario == ExpectedOutcomes().end()) {
        return "=";
    }
    const auto found = forScenario->second.find(variant.Label());
    return found != forScenario->second.end() ? found->second : "=";
}

class FaultSweep : public SimulatedPlatformTest {
  protected:
    // Every call made in any run so far.
    std::set<std::string> callsSeen;
    // How often each call was made during the action of each scenario's normal run.
    std::map<std::string, std::map<std::string, int>> normalCalls;

    // The run of one scenario with the variant armed for its action (none: the normal run).
    // `made` receives how often the variant's call was made during the action.
    Observation Run(const Scenario& scenario, const Variant* variant, int* made = nullptr) {
        sim.Reset();
        // Every signal a run waits for is given before the wait on one thread, so a wait that
        // is not satisfied at once never will be.
        sim.SetLongestWait(std::chrono::milliseconds(0));
        sim.AddDevice(kFirst, eRender);
        sim.AddDevice(kSecond, eRender);
        sim.AddDevice(kMicrophone, eCapture);
        sim.AddDevice(kOtherMicrophone, eCapture);
        sim.SetDefaultForAllRoles(eRender, kFirst);
        sim.SetDefaultForAllRoles(eCapture, kMicrophone);
        sim.SetEndpoint(kFirst, 0.5f, FALSE);
        sim.SetEndpoint(kSecond, 0.5f, FALSE);
        if (scenario.byId) {
            sim.AddDevice(kDisabled, eRender, DEVICE_STATE_DISABLED);
            sim.SetEndpoint(kOtherMicrophone, 0.5f, FALSE);
        }
        World world{sim.CreateWindow(), sim.CreateWindow(), sim.CreateWindow(),
                    sim.CreateWindow(), sim.CreateWindow(), Sessions{}};
        if (scenario.apps) {
            world.sessions = AddApplications();
        }

        scenario.setup(sim, world);
        sim.WaitForNotifications();
        sim.WaitForThreadPool();
        sim.TakeMessages(world.host);
        sim.TakeMessages(world.listener);
        sim.TakeMessages(world.changes);
        sim.TakeMessages(world.apps);

        const int before = variant != nullptr ? sim.CallCount(variant->call) : 0;
        std::map<std::string, int> callsBefore;
        if (variant == nullptr) {
            for (const std::string& name : sim::Simulation::CallNames()) {
                callsBefore[name] = sim.CallCount(name);
            }
        }
        if (variant != nullptr) {
            const int skip = variant->only == 0 ? 0 : variant->only - 1;
            const int times = variant->only == 0 ? -1 : 1;
            sim.Fail(variant->call, variant->answer.code, skip, times);
        }
        Observation seen;
        const Answer answer = scenario.action(sim, world);
        seen.result = answer.result;
        seen.read = answer.read;
        sim.WaitForNotifications();
        // What the action replaced has gone back by now, as it does soon after on the platform.
        sim.WaitForThreadPool();
        sim.ClearFaults();
        if (made != nullptr && variant != nullptr) {
            *made = sim.CallCount(variant->call) - before;
        }
        for (const auto& [name, count] : callsBefore) {
            normalCalls[scenario.name][name] = sim.CallCount(name) - count;
        }
        seen.posted = sim.TakeMessages(world.listener).size();
        seen.announced = sim.TakeMessages(world.host).size();
        seen.tells = DescribedChanges(sim.TakeMessages(world.changes));
        seen.appsTold = DescribedApplicationMessages(sim.TakeMessages(world.apps));
        Probe(scenario, world, seen);

        Ardune_DeInit();
        sim.WaitForNotifications();
        seen.kept = sim.LiveAllocations();
        seen.openEvents = sim.OpenEvents();
        seen.openProcesses = sim.OpenProcessHandles();
        seen.waits = sim.RegisteredWaits();
        seen.sessionCallbacks =
            sim.RegisteredSessionNotifications() + sim.RegisteredSessionEvents();
        ExpectNothingHeldAndNothingReachedAfterTeardown(scenario, world, seen);
        ExpectOnlyListedCalls(scenario);
        return seen;
    }

    // The processes of the applications' world and their sessions.
    Sessions AddApplications() {
        sim.AddProcess(kChat, L"C:\\Program Files\\Chat\\chat.exe");
        sim.AddProcess(kPlayer, L"C:\\Games\\player.exe");
        sim.AddProcess(kRecorder, L"D:\\Tools\\recorder.exe");
        sim.AddProcess(kOther, L"C:\\other.exe");
        Sessions sessions;
        sessions.chat = sim.AddSession(kFirst, kChat, AudioSessionStateActive, 0.55f, FALSE);
        sessions.playerFirst =
            sim.AddSession(kFirst, kPlayer, AudioSessionStateActive, 0.30f, TRUE);
        sessions.recorder =
            sim.AddSession(kFirst, kRecorder, AudioSessionStateInactive, 0.80f, FALSE);
        sim.AddSession(kFirst, kPlayer, AudioSessionStateInactive, 0.70f, FALSE);
        sim.AddSystemSoundsSession(kFirst);
        sessions.other = sim.AddSession(kSecond, kOther, AudioSessionStateActive, 0.20f, FALSE);
        return sessions;
    }

    // What the host sees after the action: whether it can read the level, which devices it hears
    // of, and whether the next default-device change is followed through; in the scenarios of
    // devices by id also which of those it reaches and which device changes it is told of; in
    // the scenarios of applications also which it lists, reaches and hears come and go, and what
    // it is told and lists after the switch.
    void Probe(const Scenario& scenario, const World& world, Observation& seen) {
        if (scenario.initialises) {
            Ardune_Register(world.listener, kVolumeMessage);
        }
        unsigned int level = 0;
        seen.ready = Ardune_GetVolumeLevel(&level) == 1;
        sim.ChangeVolume(kFirst, kFirstProbeLevel, FALSE);
        sim.ChangeVolume(kSecond, kSecondProbeLevel, FALSE);
        if (scenario.byId) {
            sim.ChangeVolume(kMicrophoneById, kMicrophoneProbeLevel, FALSE);
        }
        sim.WaitForNotifications();
        seen.hears = HeardDevices(sim.TakeMessages(world.listener));
        if (scenario.byId) {
            ProbeDevicesById(world, seen);
        }
        if (scenario.apps) {
            ProbeApplications(scenario, world, seen);
        }

        const std::wstring& next = scenario.defaultAfter == kFirst ? kSecond : kFirst;
        sim.SwitchDefault(eRender, eMultimedia, next);
        sim.WaitForNotifications();
        sim.TakeMessages(world.host);
        // Answered as a host answers the message; a library that follows by itself answers 0.
        Ardune_OnDefaultDeviceChanged();
        const unsigned int nextLevel = next == kFirst ? 41 : 42;
        seen.follows = Ardune_GetVolumeLevel(&level) == 1 && level == nextLevel;
        sim.WaitForNotifications();
        if (scenario.apps) {
            sim.WaitForThreadPool();
            seen.appsAfterSwitch = DescribedApplicationMessages(sim.TakeMessages(world.prober)) +
                                   ", then " + ListedApplications();
        }
    }

    // Registers the prober for the applications' messages and changes a session of the chat, the
    // player and render-2's program: an application is reached when the prober hears its level
    // once and a read gives it. Then a new process starts a session on the default output, which
    // must be told of and listed, and the process of the default output's first application
    // ends, which must be told of and take it out of the list.
    void ProbeApplications(const Scenario& scenario, const World& world, Observation& seen) {
        seen.apps = ListedApplications();
        Ardune_RegisterApplications(world.prober, kAppVolumeMessage, kAppListMessage);
        const std::vector<std::tuple<DWORD, sim::SessionId, float>> probes = {
            {kChat, world.sessions.chat, kChatProbeLevel},
            {kPlayer, world.sessions.playerFirst, kPlayerProbeLevel},
            {kOther, world.sessions.other, kOtherProbeLevel}};
        for (const auto& [process, session, probeLevel] : probes) {
            sim.ChangeSessionVolume(session, probeLevel, FALSE);
        }
        sim.WaitForNotifications();
        const std::vector<sim::PostedMessage> heard = sim.TakeMessages(world.prober);
        std::vector<std::string> reached;
        for (const auto& [process, session, probeLevel] : probes) {
            const WORD expected = PercentOf(probeLevel);
            std::size_t told = 0;
            for (const sim::PostedMessage& m : heard) {
                told += m.message == kAppVolumeMessage && LOWORD(m.wParam) == expected &&
                                m.lParam == static_cast<LPARAM>(process)
                            ? 1
                            : 0;
            }
            unsigned int level = 0;
            if (told == 1 && Ardune_GetApplicationVolumeLevel(process, &level) == 1 &&
                level == expected) {
                reached.push_back(std::to_string(process));
            }
        }
        seen.appsReached = Joined(reached, "nothing");

        sim.AddProcess(kLatecomer, L"C:\\late.exe");
        sim.AddSession(scenario.defaultAfter, kLatecomer);
        sim.WaitForNotifications();
        sim.WaitForThreadPool();
        seen.arrivalHeard =
            OnlyListMessage(sim.TakeMessages(world.prober), ARDUNE_APPLICATION_ADDED, kLatecomer) &&
            Lists(kLatecomer);

        const DWORD ending = scenario.defaultAfter == kFirst ? kChat : kOther;
        if (Lists(ending)) {
            sim.EndProcess(ending);
            sim.WaitForMessages(world.prober, 1, kProcessEndWait);
            sim.WaitForThreadPool();
            seen.endHeard = OnlyListMessage(sim.TakeMessages(world.prober),
                                            ARDUNE_APPLICATION_REMOVED, ending) &&
                            !Lists(ending);
        }
    }

    // The applications as Ardune_ListApplications gives them ("100+300"), or "fails".
    static std::string ListedApplications() {
        std::vector<unsigned int> ids(16, 0);
        unsigned int count = 0;
        if (Ardune_ListApplications(ids.data(), static_cast<unsigned int>(ids.size()), &count) !=
            1) {
            return "fails";
        }
        std::vector<std::string> listed;
        for (unsigned int index = 0; index < count; ++index) {
            listed.push_back(std::to_string(ids[index]));
        }
        return Joined(listed, "nothing");
    }

    static bool Lists(DWORD process) {
        std::vector<unsigned int> ids(16, 0);
        unsigned int count = 0;
        return Ardune_ListApplications(ids.data(), static_cast<unsigned int>(ids.size()), &count) ==
                   1 &&
               std::find(ids.begin(), ids.begin() + count, process) != ids.begin() + count;
    }

    // Whether the messages are one list message alone, of that change and process.
    static bool OnlyListMessage(const std::vector<sim::PostedMessage>& messages, WPARAM change,
                                DWORD process) {
        return messages.size() == 1 && messages[0].message == kAppListMessage &&
               messages[0].wParam == change && messages[0].lParam == static_cast<LPARAM>(process);
    }

    // The applications' messages, each as "300 at 35", "300 at 35 muted", "500 added",
    // "400 removed" or "list again".
    static std::string DescribedApplicationMessages(
        const std::vector<sim::PostedMessage>& messages) {
        std::vector<std::string> described;
        for (const sim::PostedMessage& m : messages) {
            const std::string process = std::to_string(m.lParam);
            if (m.message == kAppVolumeMessage) {
                described.push_back(process + " at " + std::to_string(ARDUNE_LEVEL(m.wParam)) +
                                    (ARDUNE_MUTED(m.wParam) ? " muted" : ""));
            } else if (m.message == kAppListMessage) {
                described.push_back(m.wParam == ARDUNE_APPLICATION_ADDED      ? process + " added"
                                    : m.wParam == ARDUNE_APPLICATION_REMOVED  ? process + " removed"
                                    : m.wParam == ARDUNE_APPLICATIONS_CHANGED ? "list again"
                                                                              : "unknown change");
            } else {
                described.push_back("another message");
            }
        }
        return Joined(described, "nothing");
    }

    // Registers the prober on both devices by id and has their levels change: a device is reached
    // when the prober hears it and a read by its id gives its level. Then the output by id goes
    // away and comes back with another level, which the prober must hear once and a read give.
    // Last, the microphone by id is renamed and the platform forgets the disabled output, whose
    // report only the side learnt for it can place.
    void ProbeDevicesById(const World& world, Observation& seen) {
        const std::vector<std::pair<const std::wstring*, float>> devices = {
            {&kOutputById, kOutputByIdLevel}, {&kMicrophoneById, kMicrophoneByIdLevel}};
        std::vector<bool> registered;
        for (const auto& [id, probeLevel] : devices) {
            registered.push_back(Ardune_RegisterDevice(id->c_str(), world.prober, kVolumeMessage) ==
                                 1);
            sim.ChangeVolume(*id, probeLevel, FALSE);
        }
        sim.WaitForNotifications();
        const std::vector<sim::PostedMessage> heard = sim.TakeMessages(world.prober);
        std::vector<std::string> reached;
        for (std::size_t index = 0; index < devices.size(); ++index) {
            const auto& [id, probeLevel] = devices[index];
            const WORD expected = PercentOf(probeLevel);
            if (registered[index] && CountOfLevel(heard, expected) == 1 &&
                LevelById(*id) == expected) {
                reached.push_back(Narrow(id->c_str()));
            }
        }
        seen.reaches = Joined(reached, "nothing");

        sim.ChangeDeviceState(kOutputById, DEVICE_STATE_NOTPRESENT);
        sim.WaitForNotifications();
        sim.WaitForThreadPool();
        sim.SetEndpoint(kOutputById, kReturnLevel, FALSE);
        sim.ChangeDeviceState(kOutputById, DEVICE_STATE_ACTIVE);
        sim.WaitForNotifications();
        const WORD returned = PercentOf(kReturnLevel);
        seen.returns = CountOfLevel(sim.TakeMessages(world.prober), returned) == 1 &&
                       LevelById(kOutputById) == returned;
        sim.TakeMessages(world.listener);

        sim.TakeMessages(world.changes);
        sim.RenameDevice(kMicrophoneById, L"Microphone (renamed)");
        sim.RemoveDevice(kDisabled);
        sim.ReportDeviceRemoved(kDisabled.c_str());
        sim.WaitForNotifications();
        seen.laterTells = DescribedChanges(sim.TakeMessages(world.changes));
    }

    static WORD PercentOf(float scalar) { return static_cast<WORD>(scalar * 100.0f + 0.5f); }

    static std::size_t CountOfLevel(const std::vector<sim::PostedMessage>& messages, WORD level) {
        std::size_t count = 0;
        for (const sim::PostedMessage& m : messages) {
            count += LOWORD(m.wParam) == level ? 1 : 0;
        }
        return count;
    }

    // The level that a read by the device's id gives, or a value no level has when it fails.
    static unsigned int LevelById(const std::wstring& id) {
        unsigned int level = 0;
        return Ardune_GetDeviceVolumeLevel(id.c_str(), &level) == 1 ? level : 777;
    }

    // The devices whose probe levels reached the listener.
    static std::string HeardDevices(const std::vector<sim::PostedMessage>& messages) {
        const std::vector<std::pair<WORD, const char*>> levels = {
            {41, "render-1"}, {42, "render-2"}, {44, "capture-2"}};
        std::vector<std::string> heard;
        for (const auto& [probeLevel, device] : levels) {
            for (const sim::PostedMessage& m : messages) {
                if (LOWORD(m.wParam) == probeLevel) {
                    heard.emplace_back(device);
                    break;
                }
            }
        }
        return Joined(heard, "nobody");
    }

    // The device-changes messages, as what changed and on which side: "renamed output".
    static std::string DescribedChanges(const std::vector<sim::PostedMessage>& messages) {
        std::vector<std::string> described;
        for (const sim::PostedMessage& m : messages) {
            const char* change = m.wParam == ARDUNE_DEVICE_ADDED             ? "added"
                                 : m.wParam == ARDUNE_DEVICE_REMOVED         ? "removed"
                                 : m.wParam == ARDUNE_DEFAULT_DEVICE_CHANGED ? "default"
                                 : m.wParam == ARDUNE_DEVICE_RENAMED         ? "renamed"
                                                                             : "unknown";
            const char* side = m.lParam == ARDUNE_SIDE_OUTPUT       ? "output"
                               : m.lParam == ARDUNE_SIDE_MICROPHONE ? "microphone"
                                                                    : "of no side";
            described.push_back(std::string(change) + " " + side);
        }
        return Joined(described, "nothing");
    }

    // The teardown gave back every reference and COM initialisation, and the platform's reports
    // after it reach nothing of the library's. What it keeps of its own is part of the outcome.
    // What the platform forbade the library to do, in the run, is part of the outcome.
    void ExpectNothingHeldAndNothingReachedAfterTeardown(const Scenario& scenario,
                                                         const World& world, Observation& seen) {
        EXPECT_EQ(sim.OutstandingReferences(), 0);
        EXPECT_TRUE(sim.ComBalanced());
        EXPECT_EQ(sim.LiveIdStrings(), 0) << "an id from GetId was not freed";
        EXPECT_EQ(sim.LivePropertyValues(), 0) << "a property value was not cleared";
        const std::size_t postsBefore = sim.AllMessages().size();
        sim.ReportDefaultChanged(eRender, eMultimedia, kSecond.c_str());
        sim.ReportDeviceState(kFirst.c_str(), DEVICE_STATE_ACTIVE);
        sim.ReportDeviceAdded(kOutputById.c_str());
        sim.RenameDevice(kOutputById, L"Renamed after the teardown");
        sim.ChangeVolume(kFirst, 0.2f, TRUE);
        sim.ChangeVolume(kOutputById, 0.2f, TRUE);
        if (scenario.apps) {
            sim.ChangeSessionVolume(world.sessions.chat, 0.2f, TRUE);
            sim.ChangeSessionVolume(world.sessions.other, 0.2f, TRUE);
            sim.ChangeSessionState(world.sessions.playerFirst, AudioSessionStateExpired);
            sim.AddSession(kFirst, kAfterTeardown);
            // A wait that the platform would not unregister still calls back when its process
            // ends: on what the library kept for it, which must post nothing.
            sim.EndProcess(kRecorder);
            // Told on threads of the wait's own and of the pool, if at all.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sim.WaitForThreadPool();
        }
        sim.WaitForNotifications();
        EXPECT_EQ(sim.AllMessages().size(), postsBefore) << "posted after the teardown";
        seen.violations = Joined(sim.Violations(), "");
    }

    // Every call and allocation of the run is on the list.
    void ExpectOnlyListedCalls(const Scenario& scenario) {
        for (const std::string& name : sim::Simulation::CallNames()) {
            if (sim.CallCount(name) > 0) {
                callsSeen.insert(name);
                EXPECT_TRUE(IsListedPlatformCall(name))
                    << scenario.name << " calls " << name
                    << ", which PlatformCallList.h does not list: add it, with how it fails";
            }
        }
    }
};

// The table that the sweep prints: a row for each variant, a column for each scenario.
class SweepTable {
  public:
    explicit SweepTable(const std::vector<Scenario>& scenarios) {
        header << "| call, answer |";
        separator << "|---|";
        for (const Scenario& scenario : scenarios) {
            header << " " << scenario.name << " |";
            separator << "---|";
        }
    }

    void AddRow(const std::string& label, const std::vector<std::string>& cells) {
        rows << "| " << label << " |";
        for (const std::string& cell : cells) {
            rows << " " << cell << " |";
        }
        rows << "\n";
    }

    std::string Text() const { return header.str() + "\n" + separator.str() + "\n" + rows.str(); }

  private:
    std::ostringstream header;
    std::ostringstream separator;
    std::ostringstream rows;
};

TEST_F(FaultSweep, EveryCallFailingInEveryScenarioGivesItsOutcomeAndLeavesNothingBehind) {
    for (const PlatformCall& call : EveryPlatformCall()) {
        ASSERT_NO_THROW(sim.CallCount(call.name)) << call.name << " is not a call of the platform";
    }
    const std::vector<Scenario> scenarios = Scenarios();
    std::vector<Observation> normal;
    for (const Scenario& scenario : scenarios) {
        normal.push_back(Run(scenario, nullptr));
        const Observation& run = normal.back();
        EXPECT_EQ(run.kept + run.openEvents + run.openProcesses + run.waits + run.sessionCallbacks,
                  0)
            << scenario.name << " leaves something behind without a fault";
        EXPECT_EQ(run.violations, "") << scenario.name << " without a fault";
    }

    SweepTable table(scenarios);
    for (const PlatformCall& call : EveryPlatformCall()) {
        if (call.answers.empty()) {
            EXPECT_TRUE(callsSeen.count(call.name) == 1)
                << call.name << " is listed but never made";
            table.AddRow(call.name, std::vector<std::string>(scenarios.size(), "cannot fail"));
        }
        for (const OtherAnswer& answer : call.answers) {
            // Every occurrence in the action at once; then, where the action makes the call more
            // than once, each occurrence on its own. "·": the action does not make the call.
            std::map<int, std::vector<std::string>> rows;
            rows[0].assign(scenarios.size(), "·");
            for (std::size_t s = 0; s < scenarios.size(); ++s) {
                const Variant every{call.name, answer, 0};
                int made = 0;
                const std::string outcome =
                    Run(scenarios[s], &every, &made).DifferenceFrom(normal[s]);
                if (made == 0) {
                    EXPECT_EQ(outcome, "=") << every.Label() << " in " << scenarios[s].name;
                    continue;
                }
                rows[0][s] = outcome;
                EXPECT_EQ(outcome, ExpectedOutcome(scenarios[s], every))
                    << every.Label() << " in " << scenarios[s].name;
                // A call that fails may end the action early: each occurrence of the normal run is
                // tried on its own too.
                const int occurrences = std::max(made, normalCalls[scenarios[s].name][call.name]);
                for (int only = 1; occurrences > 1 && only <= occurrences; ++only) {
                    const Variant one{call.name, answer, only};
                    if (rows[only].empty()) {
                        rows[only].assign(scenarios.size(), "·");
                    }
                    rows[only][s] = Run(scenarios[s], &one).DifferenceFrom(normal[s]);
                    EXPECT_EQ(rows[only][s], ExpectedOutcome(scenarios[s], one))
                        << one.Label() << " in " << scenarios[s].name;
                }
            }
            EXPECT_TRUE(rows[0] != std::vector<std::string>(scenarios.size(), "·"))
                << call.name << " is listed but no scenario makes it: is it still called?";
            for (const auto& [only, cells] : rows) {
                table.AddRow(Variant{call.name, answer, only}.Label(), cells);
            }
        }
    }

    std::cout << table.Text();
    if (const char* path = std::getenv("ARDUNE_SWEEP_TABLE")) {
        std::ofstream(path) << table.Text();
    }
}

}  // namespace
}  // namespace ardune::testing
