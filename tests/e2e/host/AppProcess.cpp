/*
 * Starts a helper program with a pipe as its standard input and ends it by closing that pipe. The
 * constructor acquires the pipe and then the process, and a failure at either step leaves the
 * process null, which the other methods accept. End can be called at any time and more than once;
 * the destructor calls it if the helper still runs, then closes whatever handles are left.
 */
#include "AppProcess.h"

#include "Check.h"
#include "WineAudio.h"

namespace e2e {

namespace {

constexpr DWORD kEndTimeoutMs = 10000;

std::wstring HelperPath(const std::wstring& fileName) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // The + 1 keeps the last backslash: "C:\t\host.exe" becomes "C:\t\".
    folder.erase(folder.find_last_of(L'\\') + 1);
    return folder + L"app-helpers\\" + fileName;
}

}  // namespace

// The pipe's reading end is the only handle that the helper inherits: the host's end is made
// uninheritable at once, so that a helper started later holds no copy of it that would keep an
// earlier helper's input open.
AppProcess::AppProcess(const std::wstring& name) : fileName(name) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE reading = nullptr;
    if (!Check(CreatePipe(&reading, &input, &inherited, 0) != FALSE,
               "CreatePipe for " + Narrow(fileName))) {
        input = nullptr;
        return;
    }
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    std::wstring commandLine = L"\"" + HelperPath(fileName) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = reading;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    const bool created = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &started) != FALSE;
    // The helper has its own copy by now, so the host's is closed whether or not the start
    // succeeded.
    CloseHandle(reading);
    if (!Check(created, "CreateProcess of " + Narrow(HelperPath(fileName)))) {
        return;
    }
    CloseHandle(started.hThread);
    process = started.hProcess;
    id = started.dwProcessId;
}

AppProcess::~AppProcess() {
    if (Running()) {
        End();
    }
    if (input != nullptr) {
        CloseHandle(input);
    }
    if (process != nullptr) {
        CloseHandle(process);
    }
}

bool AppProcess::Running() const {
    return process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

void AppProcess::End() {
    if (input != nullptr) {
        CloseHandle(input);
        // Null keeps the destructor from closing the handle a second time.
        input = nullptr;
    }
    if (process == nullptr) {
        return;
    }
    if (!Check(WaitForSingleObject(process, kEndTimeoutMs) == WAIT_OBJECT_0,
               Narrow(fileName) + " ended within " + std::to_string(kEndTimeoutMs) + " ms")) {
        TerminateProcess(process, 3);
        // TerminateProcess only begins the ending, so this wait makes sure that the process is
        // gone on return.
        WaitForSingleObject(process, INFINITE);
    }
}

}  // namespace e2e
