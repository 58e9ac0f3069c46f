// A host DLL that tears the library down from its own DllMain while the process exits, at a
// moment when the platform's notification thread was inside a report of the library's: the exit
// has ended that thread where it stood, with the library's locks and its count of running calls
// held. The exit must still run to its end.
//
// The exit is that of a second process, which this scenario starts (the same host, running
// exit-during-report-child) and watches: a hang there cannot be seen from inside, where the
// watchdog thread has been ended by the exit too.
#include <windows.h>

#include <string>

#include "Check.h"
#include "ComApartment.h"
#include "PlugIn.h"
#include "Scenarios.h"
#include "fake/FakeAudio.h"

namespace e2e {

namespace {

constexpr UINT kChildExitCode = 42;
constexpr DWORD kExitTimeoutMs = 20000;

// The child: the helper DLL initialises the library, the fake's report thread is stopped inside
// the library's default-device report, and the process exits from there.
void ExitDuringReportChild() {
    ComApartment com;
    FakeAudio audio;
    if (LoadPlugInAndInitialise() == nullptr) {
        ExitProcess(1);
    }
    const HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    audio.Enumerator().BlockInGetDevice(entered);
    audio.Enumerator().SetDefault(&audio.Second(), true);
    Check(WaitForSingleObject(entered, kArrivalTimeoutMs) == WAIT_OBJECT_0,
          "the report thread is inside the library's report");
    std::fflush(stdout);
    ExitProcess(FailureCount() == 0 ? kChildExitCode : 1);
}

std::wstring OwnPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

void ExitDuringReport() {
    std::wstring commandLine = L"\"" + OwnPath() + L"\" exit-during-report-child";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!Check(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                              nullptr, nullptr, &startup, &child) != FALSE,
               "CreateProcess of the child host")) {
        return;
    }
    const std::wstring eventName = L"ArduneExitHelper." + std::to_wstring(child.dwProcessId);
    const HANDLE returned = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ResumeThread(child.hThread);
    const bool exited = WaitForSingleObject(child.hProcess, kExitTimeoutMs) == WAIT_OBJECT_0;
    if (!Check(exited, "the child's exit ended within " + std::to_string(kExitTimeoutMs) + " ms")) {
        TerminateProcess(child.hProcess, 3);
        WaitForSingleObject(child.hProcess, INFINITE);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CheckEqual(exitCode, kChildExitCode, "the child's exit code");
    Check(WaitForSingleObject(returned, 0) == WAIT_OBJECT_0,
          "Ardune_DeInit returned in the helper's DllMain at the exit");
    CloseHandle(returned);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

const Scenario kScenarios[] = {
    {"exit-during-report", &ExitDuringReport},
    {"exit-during-report-child", &ExitDuringReportChild},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* ExitScenarios() {
    return kScenarios;
}

}  // namespace e2e
