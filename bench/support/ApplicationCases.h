// The application exports, each beside the platform calls that it makes: the same calls made
// directly on controls of the same sessions, which the benchmark takes from the default output's
// session manager as any program would. A world of a few applications, as a desktop has them:
// one measured with a single session, one with three, others beside them, and the system sounds.
// The overhead benchmarks time both; the instruction counts count both.
#pragma once

#include <vector>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "support/BenchWorld.h"

namespace ardune::bench {

// The process measured with one session, and the one measured with three.
inline constexpr DWORD kOneSessionProcess = 4420;
inline constexpr DWORD kThreeSessionProcess = 2816;

struct ApplicationCase {
    const char* name;
    // The process whose sessions the call reaches.
    DWORD processId;
    // One call through the export.
    int (*throughLibrary)(DWORD processId);
    // The platform call that the export makes on each session of the process, made directly.
    HRESULT (*direct)(ISimpleAudioVolume& volume);
};

const std::vector<ApplicationCase>& ApplicationCases();

// How many sessions of the case's process there are.
int SessionsOf(const ApplicationCase& measured);

// A quiet world with the default output and its applications, its notifications delivered inline,
// whose sessions the library has taken (its first call does, on a thread of the pool), and the
// benchmark's own controls of the measured processes' sessions.
class ApplicationWorld {
  public:
    ApplicationWorld();
    ApplicationWorld(const ApplicationWorld&) = delete;
    ApplicationWorld& operator=(const ApplicationWorld&) = delete;

    // Whether the library initialised, took the sessions and lists every application, and the
    // benchmark has a control of every session of the measured processes.
    bool Ready() const { return ready_; }

    // A measured process's sessions, as the benchmark's own controls of them (in the platform's
    // order).
    const std::vector<ISimpleAudioVolume*>& VolumesOf(DWORD processId) const {
        return processId == kThreeSessionProcess ? threeSessionVolumes_ : oneSessionVolumes_;
    }
    // The simulation's name of the single session of kOneSessionProcess.
    sim::SessionId OneSession() const { return oneSession_; }

    // The platform calls of `measured` made directly: the direct call on every session.
    HRESULT Direct(const ApplicationCase& measured) const {
        HRESULT result = S_OK;
        for (ISimpleAudioVolume* volume : VolumesOf(measured.processId)) {
            result = measured.direct(*volume);
        }
        return result;
    }
    // The same, with the reference that the export takes on each session's volume and gives back.
    HRESULT DirectWithReferences(const ApplicationCase& measured) const {
        HRESULT result = S_OK;
        for (ISimpleAudioVolume* volume : VolumesOf(measured.processId)) {
            volume->AddRef();
            result = measured.direct(*volume);
            volume->Release();
        }
        return result;
    }

  private:
    bool TakeOwnControls();

    const BenchWorld world_;
    bool ready_ = false;
    sim::SessionId oneSession_{};
    std::vector<platform::ComPtr<ISimpleAudioVolume>> held_;
    std::vector<ISimpleAudioVolume*> oneSessionVolumes_;
    std::vector<ISimpleAudioVolume*> threeSessionVolumes_;
};

}  // namespace ardune::bench
