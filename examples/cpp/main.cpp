// A console host of Ardune.dll through the C++ wrapper (Ardune.hpp): prints the level and mute
// state, flips the mute state and puts it back as it found it, prints the devices' names and the
// microphone's state, then listens on a message-only window for a few seconds, printing every
// volume message (the microphone's too) and answering every default-device message. Or lists every
// output and microphone by its id, or every application (every program with a sound session on
// the default output) by its process id.
//
//   ardune_cpp_example [SECONDS]     listens for SECONDS (default 5, at most 3600)
//   ardune_cpp_example --devices     lists the devices, each with its id, name, level and mute
//                                    state, the defaults marked
//   ardune_cpp_example --apps        lists the applications, each with its process id, name,
//                                    level and mute state
//
// Exit status 0 when every step worked, 1 when one failed (one line on stderr), a DLL older than
// the version this program was written for among them, 2 for a wrong command line.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Ardune.hpp"

namespace {

constexpr UINT defaultDeviceMessage = WM_APP + 1;
constexpr UINT volumeMessage = WM_APP + 2;
constexpr UINT microphoneMessage = WM_APP + 3;
constexpr UINT_PTR stopTimer = 1;
const wchar_t* const windowClassName = L"ArduneCppExample";
// The version this program was written for, as Ardune_GetVersion gives it: 0.2.0 brought the
// microphone, the devices' names and the reasons that it uses. A later DLL keeps every export
// of an earlier one, so only an older one is refused.
constexpr int writtenFor = 0x000200;

// A window destroyed with its handle; declared before the library, so that it outlives it.
using Window = std::unique_ptr<std::remove_pointer_t<HWND>, decltype(&DestroyWindow)>;

// Message-only (parent HWND_MESSAGE): invisible, needs no display, receives posted messages.
Window CreateMessageOnlyWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = windowClassName;
    RegisterClassExW(&windowClass);
    HWND handle = CreateWindowExW(0, windowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    return Window(handle, &DestroyWindow);
}

void PrintLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);  // a script reading a pipe sees each line at once
}

int Fail(const char* reason) {
    std::fprintf(stderr, "ardune_cpp_example: %s\n", reason);
    return 1;
}

std::string Describe(const ardune::VolumeState& state) {
    return "level " + std::to_string(state.level) + ", muted " + (state.muted ? "yes" : "no");
}

// Device names are UTF-16; the console gets them in UTF-8.
std::string Utf8(const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                            converted.data(), bytes, nullptr, nullptr);
    }
    return converted;
}

// (major << 16) | (minor << 8) | patch as "major.minor.patch".
std::string VersionText(int version) {
    const auto part = [version](int shift) { return std::to_string((version >> shift) & 0xFF); };
    return std::to_string(version >> 16) + "." + part(8) + "." + part(0);
}

// Asked before anything else: an older DLL may lack what the rest of the program relies on, and
// says so only by failing later, for a reason that would not name the version.
bool RefusesAnOlderLibrary() {
    const int version = ardune::LibraryVersion();
    if (version >= writtenFor) {
        return false;
    }
    std::fprintf(stderr,
                 "ardune_cpp_example: Ardune.dll is %s, older than %s, which this program "
                 "needs: put the Ardune.dll of %s or later beside it\n",
                 VersionText(version).c_str(), VersionText(writtenFor).c_str(),
                 VersionText(writtenFor).c_str());
    return true;
}

std::string Hex(int result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned int>(result));
    return text;
}

// Read only: the example leaves the microphone as it found it. A machine without one still runs
// the example, which then says why there is none.
std::string DescribeMicrophone(const ardune::Library& library) {
    const std::optional<ardune::VolumeState> state = library.state(ardune::Device::microphone);
    if (!state) {
        return "none (" + Hex(ardune::LastResult()) + ")";
    }
    return Utf8(library.deviceName(ardune::Device::microphone).value_or(L"")) + ", " +
           Describe(*state);
}

// Sets the mute state and reads it back: true when the device took the change.
bool ChangeMute(const ardune::Library& library, bool mute) {
    if (!library.setMuted(mute)) {
        return false;
    }
    const std::optional<ardune::VolumeState> after = library.state();
    if (!after || after->muted != mute) {
        return false;
    }
    PrintLine("mute toggled; " + Describe(*after));
    return true;
}

// The user's mute state as the example found it, put back when the object goes unless it is
// already in force: a change that failed halfway must not leave the machine muted.
class MuteRestorer {
  public:
    MuteRestorer(const ardune::Library& library, bool found) : library_(library), found_(found) {}
    ~MuteRestorer() {
        if (library_.muted() != std::optional<bool>(found_)) {
            library_.setMuted(found_);
        }
    }
    MuteRestorer(const MuteRestorer&) = delete;
    MuteRestorer& operator=(const MuteRestorer&) = delete;

  private:
    const ardune::Library& library_;
    bool found_;
};

// Flips the mute state and puts it back, each change read back.
bool FlipMuteAndBack(const ardune::Library& library, bool found) {
    const MuteRestorer restorer(library, found);
    return ChangeMute(library, !found) && ChangeMute(library, found);
}

// Runs until the timer fires; the library's two messages are handled here, on the window's own
// thread, as the library expects.
void ListenUntilTimer(const ardune::Library& library, HWND window) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd != window) {
            DispatchMessageW(&message);
        } else if (message.message == WM_TIMER && message.wParam == stopTimer) {
            return;
        } else if (message.message == volumeMessage) {
            PrintLine("volume changed; " + Describe(ardune::DecodeVolumeMessage(message.wParam)));
        } else if (message.message == microphoneMessage) {
            PrintLine("microphone changed; " +
                      Describe(ardune::DecodeVolumeMessage(message.wParam)));
        } else if (message.message == defaultDeviceMessage) {
            const std::optional<ardune::VolumeState> state =
                library.completeDefaultDeviceChange() ? library.state() : std::nullopt;
            PrintLine(state ? "default device changed; " + Describe(*state)
                            : "default device changed; not taken over");
        } else {
            DispatchMessageW(&message);
        }
    }
}

// "  {0.0.0.00000000}.{...} (default): Speakers (...), level 35, muted no": the device of that
// id, whatever the defaults are.
std::string DescribeDevice(const ardune::Library& library, const std::wstring& id,
                           const std::optional<std::wstring>& defaultId) {
    const std::optional<std::wstring> name = library.deviceName(id);
    const std::optional<ardune::VolumeState> state = name ? library.state(id) : std::nullopt;
    return "  " + Utf8(id) + (id == defaultId ? " (default)" : "") + ": " +
           (state ? Utf8(*name) + ", " + Describe(*state)
                  : "unreadable (" + Hex(ardune::LastResult()) + ")");
}

// Every output and microphone by its id, the defaults marked: the ids that a host keeps in its
// settings to reach the same device at its next start.
int PrintDevices() {
    if (RefusesAnOlderLibrary()) {
        return 1;
    }
    const ardune::Library library;
    if (!library) {
        return Fail("cannot start the audio library");
    }
    for (const ardune::Device side : {ardune::Device::output, ardune::Device::microphone}) {
        const std::string sideName = side == ardune::Device::microphone ? "microphones" : "outputs";
        const std::optional<std::vector<std::wstring>> ids = library.listDevices(side);
        if (!ids) {
            const std::string reason =
                "cannot list the " + sideName + " (" + Hex(ardune::LastResult()) + ")";
            return Fail(reason.c_str());
        }
        const std::optional<std::wstring> defaultId = library.defaultDeviceId(side);
        PrintLine(sideName + ": " + std::to_string(ids->size()));
        for (const std::wstring& id : *ids) {
            PrintLine(DescribeDevice(library, id, defaultId));
        }
    }
    return 0;
}

// "  1204: player.exe, level 35, muted no": the application of that process, its level its first
// session's, muted when every one of its sessions is.
std::string DescribeApplication(const ardune::Library& library, ardune::ProcessId process) {
    const std::optional<std::wstring> name = library.applicationName(process);
    const std::optional<ardune::VolumeState> state = name ? library.state(process) : std::nullopt;
    return "  " + std::to_string(static_cast<unsigned int>(process)) + ": " +
           (state ? Utf8(*name) + ", " + Describe(*state)
                  : "unreadable (" + Hex(ardune::LastResult()) + ")");
}

// Every program with a sound session on the default output, by its process id. Where the audio
// system offers no sessions (Wine), the list cannot be made: 0x80004001.
int PrintApplications() {
    if (RefusesAnOlderLibrary()) {
        return 1;
    }
    const ardune::Library library;
    if (!library) {
        return Fail("cannot start the audio library");
    }
    const std::optional<std::vector<ardune::ProcessId>> processes = library.listApplications();
    if (!processes) {
        const std::string reason =
            "cannot list the applications (" + Hex(ardune::LastResult()) + ")";
        return Fail(reason.c_str());
    }
    PrintLine("applications: " + std::to_string(processes->size()));
    for (const ardune::ProcessId process : *processes) {
        PrintLine(DescribeApplication(library, process));
    }
    return 0;
}

// The command line: nothing or SECONDS listens, --devices and --apps list.
enum class Mode { listen, listDevices, listApplications };

struct CommandLine {
    Mode mode = Mode::listen;
    unsigned int seconds = 5;
};

std::optional<CommandLine> ParseCommandLine(int argc, char** argv) {
    if (argc == 1) {
        return CommandLine{};
    }
    if (argc == 2 && std::strcmp(argv[1], "--devices") == 0) {
        return CommandLine{Mode::listDevices, 0};
    }
    if (argc == 2 && std::strcmp(argv[1], "--apps") == 0) {
        return CommandLine{Mode::listApplications, 0};
    }
    char* end = nullptr;
    const unsigned long seconds = std::strtoul(argv[1], &end, 10);
    if (argc > 2 || *end != '\0' || seconds < 1 || seconds > 3600) {
        return std::nullopt;
    }
    return CommandLine{Mode::listen, static_cast<unsigned int>(seconds)};
}

int Run(unsigned int seconds) {
    if (RefusesAnOlderLibrary()) {
        return 1;
    }
    // Declared in the order of their lifetimes: the registration goes first, then the library,
    // and only then the window that they post to.
    const Window window = CreateMessageOnlyWindow();
    if (!window) {
        return Fail("cannot create the message window");
    }
    const ardune::Library library(window.get(), defaultDeviceMessage);
    if (!library) {
        return Fail("cannot start the audio library");
    }
    const std::optional<ardune::VolumeState> state = library.state();
    if (!state) {
        return Fail("no default output device");
    }
    PrintLine(Describe(*state));
    if (!FlipMuteAndBack(library, state->muted)) {
        return Fail("the audio device refused the mute change");
    }
    PrintLine("output: " + Utf8(library.deviceName().value_or(L"")));
    PrintLine("microphone: " + DescribeMicrophone(library));
    const ardune::Registration registration(library, window.get(), volumeMessage);
    if (!registration) {
        return Fail("cannot register for volume changes");
    }
    // Also without a microphone: its messages start once one is there.
    const ardune::Registration microphoneRegistration(library, window.get(), microphoneMessage,
                                                      ardune::Device::microphone);
    if (!microphoneRegistration) {
        return Fail("cannot register for the microphone's changes");
    }
    if (SetTimer(window.get(), stopTimer, seconds * 1000u, nullptr) == 0) {
        return Fail("cannot start the timer");
    }
    PrintLine("listening for " + std::to_string(seconds) + " seconds");
    ListenUntilTimer(library, window.get());
    PrintLine("done");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<CommandLine> commandLine = ParseCommandLine(argc, argv);
    if (!commandLine) {
        std::fprintf(stderr,
                     "usage: ardune_cpp_example [SECONDS], 1 to 3600, ardune_cpp_example "
                     "--devices or ardune_cpp_example --apps\n");
        return 2;
    }
    switch (commandLine->mode) {
        case Mode::listDevices:
            return PrintDevices();
        case Mode::listApplications:
            return PrintApplications();
        case Mode::listen:
            break;
    }
    return Run(commandLine->seconds);
}
