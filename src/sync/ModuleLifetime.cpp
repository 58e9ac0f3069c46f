#include "sync/ModuleLifetime.h"

#include <atomic>

#include "platform/ModuleReference.h"
#include "platform/ThreadPool.h"
#include "sync/Pause.h"
#include "sync/RunningCalls.h"

namespace ardune {

namespace {

// Whoever keeps the module now: the initialised library, each live callback object, and once
// kept for good one more that never lets go. Whoever moves it from 0 takes the module's
// reference, and whoever moves it to 0 sees it given back.
std::atomic<long> keepers{0};
std::atomic<bool> keptForGood{false};

// References that objects handed to the pool and that its work has not taken yet; only the hand
// that finds none submits the work, so its one storage is never submitted twice at once.
std::atomic<long> handedToPool{0};
platform::PoolWork giveBackWork;

}  // namespace

void ModuleLifetime::Keep() noexcept {
    if (keepers.fetch_add(1) == 0 && !platform::TakeOwnModule()) {
        // Without a reference there is nothing to give back, so nothing may ever give one back.
        keptForGood.store(true);
        keepers.fetch_add(1);
    }
}

void ModuleLifetime::KeepHeldReferenceForGood() noexcept {
    if (!keptForGood.exchange(true)) {
        // Counted again without taking another reference: the caller's is that one.
        keepers.fetch_add(1);
    }
}

void ModuleLifetime::HoldWhileInitialised() noexcept {
    Keep();
}

void ModuleLifetime::KeepForGood() noexcept {
    if (!keptForGood.exchange(true)) {
        Keep();
    }
}

void ModuleLifetime::LetGoAfterTeardown(const Deadline& deadline) noexcept {
    if (keepers.fetch_sub(1) != 1) {
        // A callback object still lives: its final Release hands the module to the pool.
        return;
    }
    // No object is left, but the last Release of one may still be on its way out.
    if (!RunningCalls::WaitUntilNone(deadline)) {
        KeepHeldReferenceForGood();
        return;
    }
    platform::GiveBackOwnModule();
}

ModuleLifetime::LiveObject::LiveObject() noexcept {
    Keep();
}

ModuleLifetime::LiveObject::~LiveObject() {
    if (keepers.fetch_sub(1) == 1) {
        HandToThreadPool();
    }
}

void ModuleLifetime::HandToThreadPool() noexcept {
    if (handedToPool.fetch_add(1) != 0) {
        // Submitted already, and not yet taken: that work gives this reference back too.
        return;
    }
    giveBackWork.run = &ModuleLifetime::GiveBackFromThreadPool;
    giveBackWork.context = nullptr;
    if (!platform::SubmitToThreadPool(giveBackWork)) {
        // The reference stays where it is, with every later one, for good.
        KeepHeldReferenceForGood();
    }
}

void ModuleLifetime::GiveBackFromThreadPool(void*) noexcept {
    // Taken before the wait: a hand made after it submits work of its own, and the Release that
    // made it counts in RunningCalls until it has returned, so it is waited for here.
    const long taken = handedToPool.exchange(0);
    // What runs now is the end of those Releases, and calls into objects that a later
    // initialisation made, which are as short: the wait ends at the first look that finds none.
    RunningCalls::WaitUntilNone();
    for (long given = 0; given < taken; ++given) {
        platform::GiveBackOwnModule();
    }
}

}  // namespace ardune
