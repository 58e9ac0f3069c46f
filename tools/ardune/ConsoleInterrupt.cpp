#include "ConsoleInterrupt.h"

#include <atomic>

namespace ardune_tool {
namespace {

// Read on the thread that the console starts for the handler.
std::atomic<HWND> stopWindow{nullptr};
std::atomic<UINT> stopWindowMessage{0};

BOOL WINAPI HandleConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;  // closing the console or logging off: the default handling ends us
    }
    HWND window = stopWindow.load();
    return window != nullptr && PostMessageW(window, stopWindowMessage.load(), 0, 0) ? TRUE : FALSE;
}

}  // namespace

ConsoleInterrupt::ConsoleInterrupt(HWND window, UINT stopMessage) {
    stopWindowMessage.store(stopMessage);
    stopWindow.store(window);
    installed_ = SetConsoleCtrlHandler(HandleConsoleControl, TRUE) != FALSE;
}

ConsoleInterrupt::~ConsoleInterrupt() {
    if (installed_) {
        SetConsoleCtrlHandler(HandleConsoleControl, FALSE);
    }
    stopWindow.store(nullptr);
}

}  // namespace ardune_tool
