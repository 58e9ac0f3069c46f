#include "controller/HandOff.h"

#include <algorithm>

#include "sync/Locks.h"

namespace ardune {

namespace {

// The platform's broadcast handle (HWND_BROADCAST, spelt out here without the header's C cast).
HWND BroadcastWindow() {
    return reinterpret_cast<HWND>(static_cast<WPARAM>(0xFFFF));
}

}  // namespace

void HandOff::SetTarget(HWND window, UINT message) {
    // Reports may already run: the event is made outside the lock and put in place under it.
    platform::UniqueHandle made;
    if (Event() == nullptr) {
        made = platform::UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    }
    ExclusiveLock hold(lock);
    if (!finishedEvent) {
        finishedEvent.Swap(made);
    }
    const bool canBeTold =
        window != nullptr && window != BroadcastWindow() && message != 0 && finishedEvent;
    target = canBeTold ? Telling{window, message, finishedEvent.Get()} : Telling{};
}

HANDLE HandOff::Event() {
    SharedLock hold(lock);
    return finishedEvent.Get();
}

HandOff::Telling HandOff::BeginReport() {
    Telling telling;
    {
        ExclusiveLock hold(lock);
        telling = target;
        if (telling.Told()) {
            ++started;
        }
    }
    if (telling.Told()) {
        ResetEvent(telling.finishedEvent);
    }
    return telling;
}

void HandOff::FinishReport(const Telling& telling) {
    if (!telling.Told()) {
        return;
    }
    {
        ExclusiveLock hold(lock);
        ++finished;
    }
    SetEvent(telling.finishedEvent);
}

bool HandOff::SomethingToTakeOver() {
    SharedLock hold(lock);
    return started != takenOver;
}

DWORD HandOff::WaitForAFinishedReport(DWORD milliseconds) {
    // Only a report that was counted started lets a completion get here, and only one that had
    // the event is counted.
    return WaitForSingleObject(Event(), milliseconds);
}

unsigned long HandOff::Finished() {
    SharedLock hold(lock);
    return finished;
}

void HandOff::TakenOver(unsigned long finishedBefore) {
    ExclusiveLock hold(lock);
    takenOver = std::max(takenOver, finishedBefore);
}

void HandOff::Abandon() {
    abandoned.store(true);
    WakeTheNext();
}

void HandOff::WakeTheNext() {
    if (const HANDLE event = Event()) {
        SetEvent(event);
    }
}

}  // namespace ardune
