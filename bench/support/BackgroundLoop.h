// BackgroundLoop: runs one step over and over on a thread of its own, from construction until
// destruction, so that a benchmark can keep other threads busy around what it measures.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace ardune::bench {

class BackgroundLoop {
  public:
    explicit BackgroundLoop(std::function<void()> step)
        : thread_([this, step = std::move(step)] {
              while (!stopping_.load(std::memory_order_relaxed)) {
                  step();
              }
          }) {}
    ~BackgroundLoop() {
        stopping_.store(true);
        thread_.join();
    }
    BackgroundLoop(const BackgroundLoop&) = delete;
    BackgroundLoop& operator=(const BackgroundLoop&) = delete;

  private:
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace ardune::bench
