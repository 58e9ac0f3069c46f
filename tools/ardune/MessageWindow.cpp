#include "MessageWindow.h"

namespace ardune_tool {
namespace {

const wchar_t* const kWindowClassName = L"ArduneToolMessageWindow";

// Every message that the tool acts on is posted and taken from the queue by its own loop; what
// reaches the window itself gets the default handling.
ATOM RegisterWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClassName;
    return RegisterClassExW(&windowClass);
}

HWND CreateMessageOnlyWindow(ATOM windowClass) {
    if (windowClass == 0) {
        return nullptr;
    }
    return CreateWindowExW(0, kWindowClassName, L"ardune", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

MessageWindow::MessageWindow()
    : windowClass_(RegisterWindowClass()), handle_(CreateMessageOnlyWindow(windowClass_)) {}

MessageWindow::~MessageWindow() {
    if (handle_ != nullptr) {
        DestroyWindow(handle_);
    }
    if (windowClass_ != 0) {
        UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr));
    }
}

}  // namespace ardune_tool
