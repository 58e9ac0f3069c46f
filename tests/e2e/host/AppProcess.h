// A program of the host's own that the fake's audio sessions name: a copy of the application
// helper (app-helper/AppHelper.cpp), started from the app-helpers folder beside the host under the
// name given ("player.exe"). It runs, playing nothing, until it is ended: its input is a pipe that
// only the host holds, and the helper ends once the pipe is closed, for real, so that its handle is
// signalled as the platform signals a process's end.
#pragma once

#include <windows.h>

#include <string>

namespace e2e {

class AppProcess {
  public:
    explicit AppProcess(const std::wstring& fileName);
    // Ends it, when it still runs.
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool Started() const { return process != nullptr; }
    // Its process id, 0 when it could not be started.
    DWORD Id() const { return id; }
    const std::wstring& FileName() const { return fileName; }
    bool Running() const;
    // Closes its input and waits until the process has ended; a failed check when it did not.
    void End();

  private:
    const std::wstring fileName;
    HANDLE process = nullptr;
    HANDLE input = nullptr;
    DWORD id = 0;
};

}  // namespace e2e
