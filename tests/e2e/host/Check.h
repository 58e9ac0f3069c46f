// Checks for the end-to-end hosts: each failed check prints one line and makes the host's exit
// status non-zero, and the scenario goes on so that one run shows every difference.
#pragma once

#include <cstdint>
#include <string>

namespace e2e {

// Records a failure when `holds` is false; returns `holds` so that a scenario can stop early.
bool Check(bool holds, const std::string& what);

template <typename Actual, typename Expected>
bool CheckEqual(const Actual& actual, const Expected& expected, const std::string& what) {
    const bool same = actual == static_cast<Actual>(expected);
    if (!same) {
        Check(false, what + ": got " + std::to_string(actual) + ", expected " +
                         std::to_string(static_cast<Actual>(expected)));
    }
    return same;
}

// Prints a line of progress, so that a failing run shows where it was.
void Note(const std::string& what);

int FailureCount();

}  // namespace e2e
