// A window of the host's own, on a thread of its own with a message loop, as a host program has
// one. It records every application message that reaches it (WM_APP and above) in arrival order.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace e2e {

struct ReceivedMessage {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
};

class HostWindow {
  public:
    // Runs on the window's thread, inside the window procedure, before the message is recorded.
    using Handler = std::function<void(const ReceivedMessage&)>;
    enum class Start { Pumping, Paused };

    explicit HostWindow(Handler onMessage = {}, Start start = Start::Pumping);
    // Destroys the window (when it is still there) and joins its thread.
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // The window's handle; it stays readable after Destroy, as a host's stale copy would.
    HWND Handle() const { return window; }
    // A paused window has its window but reads no message until it is resumed, so that posted
    // messages pile up in its queue.
    void Resume();
    // Destroys the window on its own thread and waits until it is gone.
    void Destroy();

    std::vector<ReceivedMessage> Received() const;
    std::size_t CountOf(UINT id) const;
    // Waits until `count` messages with this identifier have arrived, or the time is up.
    bool WaitFor(UINT id, std::size_t count, DWORD timeoutMs) const;

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run();
    void Record(const ReceivedMessage& message);
    std::size_t CountLocked(UINT id) const;

    Handler onMessage;
    HWND window = nullptr;
    HANDLE created = nullptr;
    HANDLE resumed = nullptr;
    mutable std::mutex receivedLock;
    mutable std::condition_variable arrived;
    std::vector<ReceivedMessage> received;
    std::thread thread;
};

}  // namespace e2e
