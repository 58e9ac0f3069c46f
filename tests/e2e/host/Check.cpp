/*
 * Counts failures in an atomic, so that checks may come from several threads, and flushes every
 * line so that a crash loses none.
 */
#include "Check.h"

#include <atomic>
#include <cstdio>

namespace e2e {

namespace {
std::atomic<int> failures{0};
}

bool Check(bool holds, const std::string& what) {
    if (!holds) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
        std::fflush(stdout);
    }
    return holds;
}

void Note(const std::string& what) {
    std::printf("  %s\n", what.c_str());
    std::fflush(stdout);
}

int FailureCount() {
    return failures.load();
}

}  // namespace e2e
