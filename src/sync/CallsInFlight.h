// CallsInFlight: calls running in something that may be taken away, counted so that whoever takes
// it away waits only for the calls that could still see it. Calls are counted in two halves by
// phase. A call counts itself in the half of the current phase; whoever takes something away
// puts it out of reach first, then moves the phase on and waits for the old half to empty, while
// calls that start meanwhile count in the new half and cannot find what was taken. With one
// count, callers that call without a pause could keep it from ever reading 0.
//
// A call's count and its phase are taken as one step: a call that counted itself in a half whose
// phase had moved on meanwhile takes its count back and counts again in the new one, so no call
// is ever counted in a half that nobody waits for while it uses what it found.
//
// Only one thread at a time may move the phase of one CallsInFlight: a second mover would wait
// for the half of the first one's new phase, and miss the calls of the phase in between.
#pragma once

#include <atomic>

namespace ardune {

// `Phase` is std::atomic<unsigned> but for tests, which stop a call between its steps.
template <class Phase>
class BasicCallsInFlight {
  public:
    // Counts one call for its scope.
    class Call {
      public:
        explicit Call(BasicCallsInFlight& calls) noexcept
            : counted(calls), half(calls.CountInCurrentPhase()) {}
        ~Call() { counted.halves[half].fetch_sub(1); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

      private:
        BasicCallsInFlight& counted;
        const unsigned half;
    };

    // How many calls are counted now. Read after what the calls may have taken was put out of
    // reach, it counts every call that could still hold it.
    long Running() const noexcept { return halves[0].load() + halves[1].load(); }

    // Moves the phase on and returns once every call of the old phase has returned. The caller
    // has put what those calls used out of reach of later ones.
    template <class Pause>
    void WaitForEarlierCalls(Pause pause) noexcept {
        WaitForEarlierCallsWhile([&pause] {
            pause();
            return true;
        });
    }

    // The same, but gives up once keepWaiting() answers false, which it calls between looks:
    // true when every call of the old phase has returned. A call given up on stays counted in the
    // old half, where the mover after next waits for it again.
    template <class KeepWaiting>
    bool WaitForEarlierCallsWhile(KeepWaiting keepWaiting) noexcept {
        const unsigned old = phase.fetch_add(1u) & 1u;
        while (halves[old].load() != 0) {
            if (!keepWaiting()) {
                return false;
            }
        }
        return true;
    }

  private:
    // Counts the caller in the half of the phase that is current once its count is in, and
    // returns that half.
    unsigned CountInCurrentPhase() noexcept {
        for (;;) {
            const unsigned seen = phase.load();
            const unsigned half = seen & 1u;
            halves[half].fetch_add(1);
            // A mover that moved the phase before this count went in may not have seen it.
            if (phase.load() == seen) {
                return half;
            }
            halves[half].fetch_sub(1);
        }
    }

    Phase phase{0u};
    std::atomic<long> halves[2] = {};
};

using CallsInFlight = BasicCallsInFlight<std::atomic<unsigned>>;

}  // namespace ardune
