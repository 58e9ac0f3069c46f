// The native build's module services: a shared library on the platform layer is never reached by
// a platform thread of its own, and no host unloads it under one, so there is nothing to hold;
// and the thread pool, which is the simulation's.
#include "platform/ModuleReference.h"
#include "platform/RunTimeLifetime.h"
#include "platform/ThreadPool.h"
#include "platform/sim/SimState.h"

namespace ardune::platform {

void HoldOwnModule() noexcept {}
void ReleaseOwnModule() noexcept {}
void KeepOwnModuleForGood() noexcept {}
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
