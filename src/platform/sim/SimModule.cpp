// The native build's module services: a shared library on the platform layer is never reached by
// a platform thread of its own, and no host unloads it under one, so there is nothing to hold.
#include "platform/ModuleReference.h"
#include "platform/RunTimeLifetime.h"

namespace ardune::platform {

void HoldOwnModule() noexcept {}
void ReleaseOwnModule() noexcept {}
void KeepOwnModuleForGood() noexcept {}
bool ProcessIsExiting() noexcept {
    return false;
}

void EndRunTimeThread() noexcept {}
void ReleaseRunTimeForUnload() noexcept {}

}  // namespace ardune::platform
