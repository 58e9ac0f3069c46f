/*
 * Runs a message-only window on a thread of its own and records the application messages that
 * reach it. The constructor returns once the thread has tried to create the window; the thread
 * then pumps messages, at once or after Resume. The window procedure passes an application message
 * to the handler and then records it under a lock, where other threads count it or wait for it.
 * Destruction resumes the thread, closes the window and joins.
 */
#include "HostWindow.h"

#include <chrono>

#include "Check.h"

namespace e2e {

namespace {

constexpr wchar_t kClassName[] = L"ArduneTestHostWindow";

void RegisterWindowClass() {
    // The static runs the registration once per process, since registering the same class name
    // again would fail.
    static const ATOM registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassW(&windowClass);
    }();
    Check(registered != 0, "RegisterClass of the host window");
}

}  // namespace

HostWindow::HostWindow(Handler handler, Start start)
    : onMessage(std::move(handler)),
      created(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      resumed(CreateEventW(nullptr, TRUE, start == Start::Pumping, nullptr)) {
    RegisterWindowClass();
    thread = std::thread([this] { Run(); });
    WaitForSingleObject(created, INFINITE);
    Check(window != nullptr, "CreateWindow of the host window");
}

HostWindow::~HostWindow() {
    // A paused thread handles no sent message, so Destroy would block forever without this.
    Resume();
    Destroy();
    thread.join();
    CloseHandle(created);
    CloseHandle(resumed);
}

void HostWindow::Run() {
    // Message-only: it needs no display, and has a queue and a window procedure like any other.
    window = CreateWindowExW(0, kClassName, L"Ardune test host", 0, 0, 0, 0, 0, HWND_MESSAGE,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    SetEvent(created);
    if (window == nullptr) {
        return;
    }
    // The object pointer goes in before the procedure that dereferences it; until then the class's
    // DefWindowProcW answers.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
    WaitForSingleObject(resumed, INFINITE);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK HostWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message >= WM_APP && message <= 0xBFFF) {
        const ReceivedMessage received{message, wParam, lParam};
        if (self->onMessage) {
            self->onMessage(received);
        }
        // Recorded after the handler returns, so whoever waits for the message also sees what the
        // handler wrote.
        self->Record(received);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void HostWindow::Resume() {
    SetEvent(resumed);
}

void HostWindow::Destroy() {
    if (window != nullptr && IsWindow(window)) {
        // Sent, so that the window is gone when this returns; the thread then leaves its loop.
        SendMessageW(window, WM_CLOSE, 0, 0);
    }
}

void HostWindow::Record(const ReceivedMessage& message) {
    {
        std::lock_guard<std::mutex> hold(receivedLock);
        received.push_back(message);
    }
    arrived.notify_all();
}

std::vector<ReceivedMessage> HostWindow::Received() const {
    std::lock_guard<std::mutex> hold(receivedLock);
    return received;
}

std::size_t HostWindow::CountOf(UINT id) const {
    std::lock_guard<std::mutex> hold(receivedLock);
    return CountLocked(id);
}

// The caller must hold receivedLock, which is not recursive.
std::size_t HostWindow::CountLocked(UINT id) const {
    std::size_t count = 0;
    for (const ReceivedMessage& message : received) {
        count += message.id == id ? 1 : 0;
    }
    return count;
}

bool HostWindow::WaitFor(UINT id, std::size_t count, DWORD timeoutMs) const {
    std::unique_lock<std::mutex> hold(receivedLock);
    // Counts messages since construction, so earlier arrivals satisfy it at once; false means the
    // time ran out.
    return arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                            [&] { return CountLocked(id) >= count; });
}

}  // namespace e2e
