#include "Scenarios.h"

namespace e2e {

namespace {
const Scenario kScenarios[] = {
    {nullptr, nullptr},
};
}  // namespace

const Scenario* FakeScenarios() {
    return kScenarios;
}

}  // namespace e2e
