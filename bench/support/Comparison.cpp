/*
 * Collects the comparisons in one list for the whole process, in the order of the calls to
 * Compare, and hands that same list out for reading.
 */
#include "support/Comparison.h"

#include <utility>

namespace ardune::bench {

namespace {

std::vector<Comparison>& Registered() {
    // Made on first use, so a call during another file's static initialisation finds it ready.
    static std::vector<Comparison> comparisons;
    return comparisons;
}

}  // namespace

void Compare(std::string figure, std::string measured, std::string baseline, Comparison::Of of,
             std::string counter) {
    Registered().push_back(Comparison{std::move(figure), std::move(measured), std::move(baseline),
                                      of, std::move(counter)});
}

const std::vector<Comparison>& Comparisons() {
    return Registered();
}

}  // namespace ardune::bench
