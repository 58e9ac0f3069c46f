// The fake audio system's own notification thread: reports reach the DLL on it, one after
// another, as the platform's reports do, never on the thread that caused them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace e2e {

class ReportThread {
  public:
    ReportThread();
    // Delivers what is queued, then ends the thread.
    ~ReportThread();
    ReportThread(const ReportThread&) = delete;
    ReportThread& operator=(const ReportThread&) = delete;

    void Post(std::function<void()> report);
    // Waits until every report posted so far has been delivered.
    void WaitUntilIdle();

  private:
    void Run();

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool delivering = false;
    bool stopping = false;
    std::thread thread;
};

}  // namespace e2e
