// The counting that keeps a teardown (or the release work) from giving back what a call still
// uses. A call that reads the phase and is stopped before its count goes in must still be waited
// for by the next mover of the phase, however many movers came in between.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "sync/CallsInFlight.h"

namespace ardune::testing {
namespace {

using namespace std::chrono_literals;

// Where the test holds the next read of a phase word, as the scheduler may stop a thread between
// a call's two steps.
class ReadHold {
  public:
    void HoldTheNextRead() {
        std::lock_guard<std::mutex> lock(mutex);
        holdNext = true;
    }
    void WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return held; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    // Called by a read that has its value: waits here if this read is the one to hold.
    void AfterRead() {
        std::unique_lock<std::mutex> lock(mutex);
        if (!holdNext) {
            return;
        }
        holdNext = false;
        held = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !held; });
    }

  private:
    std::mutex mutex;
    std::condition_variable changed;
    bool holdNext = false;
    bool held = false;
};

ReadHold phaseReads;

// The phase word, with its reads held where the test says.
class HoldablePhase {
  public:
    explicit HoldablePhase(unsigned initial) : value(initial) {}
    unsigned load() {
        const unsigned seen = value.load();
        phaseReads.AfterRead();
        return seen;
    }
    unsigned fetch_add(unsigned added) { return value.fetch_add(added); }

  private:
    std::atomic<unsigned> value;
};

using Calls = BasicCallsInFlight<HoldablePhase>;

void Yield() {
    std::this_thread::yield();
}

// The call reads the phase, a teardown moves it on and returns (the call is not counted yet),
// an initialisation follows, and the call goes on into what that made. The next teardown must
// wait for it.
TEST(CallsInFlight, ACallStoppedBetweenItsTwoStepsIsWaitedForByTheNextMover) {
    Calls calls;
    phaseReads.HoldTheNextRead();
    std::promise<void> inside;
    std::promise<void> leave;
    std::thread call([&] {
        const Calls::Call counted(calls);
        inside.set_value();
        leave.get_future().wait();
    });
    phaseReads.WaitUntilHeld();
    calls.WaitForEarlierCalls(Yield);  // the first teardown: nothing counted yet
    phaseReads.Release();
    inside.get_future().wait();

    auto secondTeardown = std::async(std::launch::async, [&] { calls.WaitForEarlierCalls(Yield); });
    EXPECT_EQ(secondTeardown.wait_for(200ms), std::future_status::timeout)
        << "the second teardown returned while the call was still inside";
    leave.set_value();
    call.join();
    EXPECT_EQ(secondTeardown.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(calls.Running(), 0);
}

}  // namespace
}  // namespace ardune::testing
