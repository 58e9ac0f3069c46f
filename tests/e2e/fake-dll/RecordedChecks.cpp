// Check.h as the fake needs it inside the DLL: failures are recorded, not printed, so that a check
// that the DLL makes on purpose (whether the library still holds anything) does not read as a
// failure of the host's; progress notes are printed as the e2e host prints them.
#include <cstdio>
#include <mutex>

#include "../host/Check.h"
#include "RecordedChecks.h"

namespace e2e {

namespace {

std::mutex recordLock;
std::vector<std::string> failedChecks;

}  // namespace

bool Check(bool holds, const std::string& what) {
    if (!holds) {
        std::lock_guard<std::mutex> hold(recordLock);
        failedChecks.push_back(what);
    }
    return holds;
}

void Note(const std::string& what) {
    std::printf("  ArduneFakeAudio: %s\n", what.c_str());
    std::fflush(stdout);
}

int FailureCount() {
    std::lock_guard<std::mutex> hold(recordLock);
    return static_cast<int>(failedChecks.size());
}

std::vector<std::string> TakeFailedChecks() {
    std::lock_guard<std::mutex> hold(recordLock);
    std::vector<std::string> taken;
    taken.swap(failedChecks);
    return taken;
}

}  // namespace e2e
