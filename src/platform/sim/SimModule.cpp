// The native build's module services: a shared library on the platform layer keeps nothing for a
// load that its loader does not give back itself.
#include "platform/RunTimeLifetime.h"

namespace ardune::platform {

void EndRunTimeThread() noexcept {}
void ReleaseRunTimeForUnload() noexcept {}

}  // namespace ardune::platform
