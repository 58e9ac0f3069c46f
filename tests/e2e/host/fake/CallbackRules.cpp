#include "CallbackRules.h"

#include <mutex>

namespace e2e {

namespace {

// Callbacks do not nest on the report thread, but a count keeps an accidental nesting honest.
thread_local int callbacks = 0;
thread_local int sessionCallbacks = 0;

std::mutex breachesLock;
std::vector<std::string> breaches;

}  // namespace

InsideCallback::InsideCallback(CallbackKind callbackKind) : kind(callbackKind) {
    ++callbacks;
    if (kind == CallbackKind::Session) {
        ++sessionCallbacks;
    }
}

InsideCallback::~InsideCallback() {
    --callbacks;
    if (kind == CallbackKind::Session) {
        --sessionCallbacks;
    }
}

bool InsideAnyCallback() {
    return callbacks > 0;
}

bool InsideSessionCallback() {
    return sessionCallbacks > 0;
}

void RecordBreach(const std::string& what) {
    std::lock_guard<std::mutex> hold(breachesLock);
    breaches.push_back(what);
}

std::vector<std::string> TakeBreaches() {
    std::lock_guard<std::mutex> hold(breachesLock);
    std::vector<std::string> taken;
    taken.swap(breaches);
    return taken;
}

}  // namespace e2e
