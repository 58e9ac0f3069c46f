// CallsInFlight: the host calls running in the library, counted in two halves so that a teardown
// waits only for the calls that could still see what it took away. A call counts itself in the
// half of the current phase; the teardown takes the controllers out of reach, moves the phase on,
// and waits for the old half to empty, while calls that start meanwhile count in the new half and
// find nothing. With one count, hosts calling without a pause could keep it from ever reading 0.
#pragma once

#include <atomic>

namespace ardune {

class CallsInFlight {
  public:
    // Counts one call for its scope.
    class Call {
      public:
        explicit Call(CallsInFlight& calls) noexcept
            : counted(calls), half(calls.phase.load() & 1u) {
            ++counted.halves[half];
        }
        ~Call() { --counted.halves[half]; }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

      private:
        CallsInFlight& counted;
        const unsigned half;
    };

    // How many calls are running, the caller's own included. Read after what a call may have
    // taken was put out of reach, it counts every call that could still hold it.
    long Running() const noexcept { return halves[0].load() + halves[1].load(); }

    // Moves the phase on and returns once every call of the old phase has returned. The caller
    // has put what those calls used out of reach of later ones.
    template <class Pause>
    void WaitForEarlierCalls(Pause pause) noexcept {
        const unsigned old = phase.fetch_add(1) & 1u;
        while (halves[old].load() != 0) {
            pause();
        }
    }

  private:
    std::atomic<unsigned> phase{0};
    std::atomic<long> halves[2] = {};
};

}  // namespace ardune
