// The native build's module services: the library's references on its own module, counted as a
// loader would count them, and checked against what may still run in the library when the last
// one goes; and the thread pool, which is the simulation's.
#include "platform/ModuleReference.h"
#include "platform/RunTimeLifetime.h"
#include "platform/ThreadPool.h"
#include "platform/sim/SimState.h"

namespace ardune::platform {

namespace {

// The loader would unmap the library once the host lets go too, under whatever still runs there.
void CheckNothingRunsInTheLibrary() {
    sim::detail::State& state = sim::detail::TheState();
    if (state.notifier.IsCurrentThread() || sim::detail::InsideNotification()) {
        sim::detail::RecordViolation(
            "the library's last reference on its module went back on the platform's thread");
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.activity.empty()) {
        sim::detail::RecordViolation(
            "the library's last reference on its module went back while the platform was "
            "calling one of its callback objects");
    }
}

}  // namespace

bool TakeOwnModule() noexcept {
    sim::detail::TheState().moduleReferences.fetch_add(1);
    return true;
}

void GiveBackOwnModule() noexcept {
    const long left = sim::detail::TheState().moduleReferences.fetch_sub(1) - 1;
    if (left < 0) {
        sim::detail::RecordViolation("the library gave back a reference on its module too many");
    } else if (left == 0) {
        CheckNothingRunsInTheLibrary();
    }
}

bool ProcessIsExiting() noexcept {
    return false;
}

bool SubmitToThreadPool(PoolWork& work) noexcept {
    if (sim::detail::EnterCall(sim::detail::Call::TrySubmitThreadpoolCallback).Fails()) {
        return false;
    }
    PoolWork* const submitted = &work;
    sim::detail::TheState().pool.Submit([submitted] { submitted->run(submitted->context); });
    return true;
}

void EndRunTimeThread() noexcept {}
void ReleaseRunTimeForUnload() noexcept {}

}  // namespace ardune::platform
