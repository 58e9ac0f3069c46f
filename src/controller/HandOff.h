// HandOff: the two halves of a default-device change that the host is told of. The platform's
// half (a report) posts the host's message and counts itself started and finished; the host's
// half (Ardune_OnDefaultDeviceChanged) waits for a started report to finish, then takes it over.
// It keeps the host's window and message, the event that a finished report signals, the counts,
// and whether the teardown has abandoned it.
//
// Its own lock guards the target and the counts, and is held only to read or change them, never
// together with another lock. The event is made with the first target and closed only with the
// hand-off, so no report ever signals an event that was closed under it.
#pragma once

#include <atomic>

#include "platform/Platform.h"
#include "platform/UniqueHandle.h"

namespace ardune {

class HandOff {
  public:
    HandOff() = default;

    // Where a report tells the host: a window and a message, or nobody.
    struct Telling {
        HWND window = nullptr;
        UINT message = 0;
        HANDLE finishedEvent = nullptr;
        bool Told() const { return message != 0; }
    };

    // Keeps the host's window and message. Nobody is told when the window is null or the
    // broadcast handle, which would reach every top-level window but not the host's; when the
    // message is 0; or when there is no event to hand off with.
    void SetTarget(HWND window, UINT message);

    // The platform's half: a report begins, and is counted as started when a host is told.
    Telling BeginReport();
    // ...and ends: it is counted as finished, and a completion waiting for it is woken.
    void FinishReport(const Telling& telling);

    // The host's half: whether a report has started since the last one taken over.
    bool SomethingToTakeOver();
    // Waits up to `milliseconds` for a started report to finish: WAIT_OBJECT_0 when one did.
    DWORD WaitForAFinishedReport(DWORD milliseconds);
    // How many reports have finished; read before the new device is, so that a report that
    // finishes meanwhile is left for the next completion.
    unsigned long Finished();
    // Counts the reports that finished before `finished` was read as taken over.
    void TakenOver(unsigned long finished);

    // The teardown has begun: wakes a waiting completion and makes later ones give up at once.
    void Abandon();
    bool Abandoned() const { return abandoned.load(); }
    // Passes a teardown's wake-up on to the next completion that is waiting.
    void WakeTheNext();

    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;

  private:
    HANDLE Event();

    SRWLOCK lock = SRWLOCK_INIT;
    Telling target;
    unsigned long started = 0;
    unsigned long finished = 0;
    unsigned long takenOver = 0;
    // Made by the first SetTarget, put in place under the lock and closed with the hand-off.
    platform::UniqueHandle finishedEvent;
    std::atomic<bool> abandoned{false};
};

}  // namespace ardune
