/*
 * Runs posted reports in order on one thread, which sleeps on a condition variable shared with
 * those who wait for idleness.
 */
#include "ReportThread.h"

#include <objbase.h>

namespace e2e {

ReportThread::ReportThread() : thread([this] { Run(); }) {}

ReportThread::~ReportThread() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void ReportThread::Post(std::function<void()> report) {
    {
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(std::move(report));
    }
    changed.notify_all();
}

void ReportThread::WaitUntilIdle() {
    std::unique_lock<std::mutex> hold(lock);
    // An empty queue is not enough: the last report leaves it before it runs.
    changed.wait(hold, [this] { return queue.empty() && !delivering; });
}

void ReportThread::Run() {
    // The platform's notification threads live in the multithreaded apartment.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [this] { return stopping || !queue.empty(); });
        // Reached empty only when stopping, so queued reports still run first.
        if (queue.empty()) {
            break;
        }
        std::function<void()> report = std::move(queue.front());
        queue.pop_front();
        delivering = true;
        // Unlocked so that a report can itself call Post.
        hold.unlock();
        report();
        hold.lock();
        delivering = false;
        changed.notify_all();
    }
    hold.unlock();
    CoUninitialize();
}

}  // namespace e2e
