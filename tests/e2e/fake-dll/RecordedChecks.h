// The fake's checks inside ArduneFakeAudio.dll: there is no scenario to fail in a host's process,
// so every failed check is recorded, and FakeAudio_Uninstall takes the records to tell the host.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// The texts of the checks that failed since the last call, which are forgotten.
std::vector<std::string> TakeFailedChecks();

}  // namespace e2e
