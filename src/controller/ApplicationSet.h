// ApplicationSet: the applications of the default output that the library follows: every audio
// session of that device but the system sounds', grouped by process, with each session's volume
// control and events callback, and the hosts' registrations for the applications' messages.
//
// How it meets the platform's rules for sessions (docs/threading.md):
// - the session manager tells of new sessions only a client registered from a thread in the
//   multithreaded apartment, after it asked for the session enumerator once: the sessions are
//   taken, and every registration made, by work on a thread of the pool, which joins that
//   apartment for the work;
// - no callback registers, unregisters or gives up anything: the callbacks note what they saw and
//   submit the work, which follows a new session, lets go of an ended one, or takes the sessions
//   of a new default output;
// - the list of sessions is changed by the work alone, and read without a lock: the host calls
//   and the callbacks count themselves in `readers` while they walk it and use what they found,
//   and the work unlinks a record, waits for the readers that began before, and only then gives
//   it back.
#pragma once

#include <atomic>
#include <cstddef>

#include "errors/LastResult.h"
#include "notify/LevelConversion.h"
#include "notify/RegistrationList.h"
#include "notify/SessionEvents.h"
#include "platform/ComPtr.h"
#include "platform/Heap.h"
#include "platform/Platform.h"
#include "platform/ThreadPool.h"
#include "sync/CallsInFlight.h"
#include "sync/Pause.h"

namespace ardune {

class VolumeControl;

class ApplicationSet : public SessionReports,
                       public platform::HeapObject<platform::ObjectKind::ApplicationSet> {
  public:
    // Takes nothing yet: the first call of a host takes the sessions of the output's device.
    explicit ApplicationSet(VolumeControl& followed) noexcept : output(followed) {}
    // After a ShutDown that returned true.
    virtual ~ApplicationSet();

    // The host calls: 1, or 0 with the reason recorded. Each waits, at most 2 seconds, for the
    // first taking of the sessions.
    // Runs visit(DWORD) on the process id of every application, each once, in ascending order.
    template <class Visit>
    int ForEachApplication(Visit visit);
    int Level(DWORD processId, UINT& level);
    int Muted(DWORD processId, BOOL& muted);
    int SetLevel(DWORD processId, UINT level);
    int SetMuted(DWORD processId, BOOL muted);
    // 1 when the process has a session on the default output, else 0 with the reason.
    int Has(DWORD processId);

    bool AddRegistration(HWND window, UINT volumeMessage, UINT listMessage);
    void RemoveRegistrations(HWND window, UINT volumeMessage, UINT listMessage);

    // The output's controller follows another default device: the sessions are taken again.
    void OutputSwitched() noexcept;

    // The link of the module's list of sets left alive by a teardown; the module's alone.
    ApplicationSet*& NextLeftAlive() noexcept { return nextLeftAlive; }

    // The teardown's: cuts every callback off, unregisters them, waits for the work and for the
    // platform's calls until the deadline. True when done: the set may be deleted unless
    // KeptByThePlatform.
    bool ShutDown(const Deadline& deadline) noexcept;
    // After ShutDown: a wait on a process could not be unregistered, and its callback, which
    // reaches the set and nothing else, may still come. The set stays alive for good.
    bool KeptByThePlatform() const noexcept { return stuckWatches != nullptr; }

    // SessionReports, on the platform's threads.
    void SessionVolumeChanged(const SessionEvents& session) override;
    void SessionEnded() override;
    void SessionCreated(IAudioSessionControl& session) override;

    ApplicationSet(const ApplicationSet&) = delete;
    ApplicationSet& operator=(const ApplicationSet&) = delete;

  private:
    struct Session : platform::HeapObject<platform::ObjectKind::SessionRecord> {
        platform::ComPtr<IAudioSessionControl2> control;
        platform::ComPtr<ISimpleAudioVolume> volume;
        platform::ComPtr<SessionEvents> events;
        DWORD processId = 0;
        // The list's link, which readers follow while the work changes it.
        std::atomic<Session*> next{nullptr};
        // The link of a chain of records unlinked together, waiting to be given back: apart from
        // `next`, which a reader that stands on the record still follows.
        Session* nextToLetGo = nullptr;
    };
    // A session that the platform made, waiting for the work to follow it.
    struct Created : platform::HeapObject<platform::ObjectKind::SessionRecord> {
        IAudioSessionControl* control = nullptr;
        Created* next = nullptr;
    };
    // A process that has sessions, watched for its end: its handle and the platform's wait on it.
    struct ProcessWatch : platform::HeapObject<platform::ObjectKind::SessionRecord> {
        ApplicationSet* set = nullptr;
        DWORD processId = 0;
        HANDLE process = nullptr;
        HANDLE wait = nullptr;
        std::atomic<bool> ended{false};
        ProcessWatch* next = nullptr;
    };
    // The most processes that the work looks at in one batch.
    static constexpr std::size_t kProcessesAtOnce = 16;

    // Whether the sessions can be used now: waits for the first taking, and has them taken
    // again when the last taking failed or missed a session; S_OK or the reason. Inline up to
    // the sessions taken whole, which is every call as a rule.
    HRESULT Usable() { return whole.load() ? S_OK : UsableOnceTaken(); }
    HRESULT UsableOnceTaken();
    // Has the sessions taken again after a failure, unless too few calls passed since the last
    // taking (see kMostCallsBetweenRetakings): false then.
    bool RetakeAfterFailure() noexcept;
    // Waits, at most 2 seconds, for a taking after the `after`th: the reason it left.
    HRESULT WaitForTakingAfter(unsigned after);
    // The first session of the process in the list, or null; for a reader or the work.
    const Session* FirstOf(DWORD processId) const noexcept;
    // The same for a host call, which looks at the hint first and leaves its find there: a host
    // that calls on one application again and again walks the list once. The hint may name a
    // session that the work is letting go of, found by the reader a moment before; so it is for
    // host calls alone, and the work never follows it.
    const Session* HintedFirstOf(DWORD processId) const noexcept {
        const Session* const hinted = lastFound.load();
        return hinted != nullptr && hinted->processId == processId ? hinted
                                                                   : FindAndHint(processId);
    }
    // Muted's look at the process's sessions from `second` on, for a reader: `every` stays TRUE
    // while each of them is muted too. S_OK or the platform's refusal.
    HRESULT MutedToo(const Session& second, BOOL& every) const noexcept;
    // The walk of HintedFirstOf when the hint names another process: leaves its find as the hint.
    const Session* FindAndHint(DWORD processId) const noexcept;
    // A session or the new sessions' notification could not be followed.
    void NoteMissed() noexcept;
    // Runs use(ISimpleAudioVolume&) on every session of the process while counted as a reader,
    // and stops at its first failure: S_OK, that failure, or kNoDevice without a session.
    template <class Use>
    HRESULT ForEachVolume(DWORD processId, Use use);
    // The volume word of the process as the getters give it, from the latest states: false when
    // it has no session. For a reader.
    bool WordOf(DWORD processId, WPARAM& word) const;
    bool Follows(DWORD processId) const noexcept { return FirstOf(processId) != nullptr; }

    // The work, on a thread of the pool.
    void Schedule() noexcept;
    static void RunWork(void* set) noexcept;
    void Work() noexcept;
    // Lets go of the sessions followed and takes the output's device's. `inApartment` is false
    // when the work's thread could not join the multithreaded apartment, where the manager would
    // not tell of new sessions.
    void TakeSessions(bool inApartment) noexcept;
    // After a taking: a whole one lets the next failure be mended at the next call, and a
    // retaking that failed or missed again doubles the calls before the next.
    void NoteHowTheTakingWent(bool wasRetake) noexcept;
    void FollowCreated() noexcept;
    void LetGoOfEnded() noexcept;
    // A record of a session that the library follows from now on, registered with it, or null:
    // for the system sounds' session, an expired one or one of a process that ended, and for one
    // that could not be followed, which marks the sessions missed.
    Session* Follow(IAudioSessionControl& control) noexcept;
    // Links `added` in process order, after the sessions of the same process.
    void Link(Session* added) noexcept;
    // Unlinks the sessions for which `leaves(const Session&)` is true: their chain, by
    // nextToLetGo, in list order.
    template <class Leaves>
    Session* Unlink(Leaves leaves) noexcept;
    // Waits for the readers that may stand on the chain's records, then unregisters and gives
    // them back.
    void LetGo(Session* chain) noexcept;
    void LetGoOfManager() noexcept;
    // Watches every process that has a session and none yet; lets go of the watches of processes
    // that have none any more. The work's.
    void WatchProcesses() noexcept;
    // Up to kProcessesAtOnce processes that have sessions and no watch: how many.
    std::size_t Unwatched(DWORD (&into)[kProcessesAtOnce]) const noexcept;
    // Watches the process for its end: false without memory.
    bool Watch(DWORD processId) noexcept;
    // Lets go of the sessions of every process that ended, and tells the hosts.
    void LetGoOfEndedProcesses() noexcept;
    static void CALLBACK ProcessEnded(PVOID watch, BOOLEAN timedOut) noexcept;
    // Ends the platform's wait, waiting for a callback that is running, and gives the watch back;
    // on the work's thread. A wait that could not be unregistered may still call back: its watch
    // is kept, with its handle, among the stuck ones, and tried again at the work's next turn.
    void StopWatching(ProcessWatch* watch) noexcept;
    // Tries again to end the waits that could not be unregistered: true when none is left.
    bool StopStuckWatches() noexcept;
    // The teardown's part of the work: everything let go of, on the pool's thread.
    void CloseEverything() noexcept;

    VolumeControl& output;
    RegistrationList registrations;

    // Ordered by process id; in the platform's order within a process. Changed by the work
    // alone (and by the teardown once the work is idle).
    std::atomic<Session*> first{nullptr};
    // The host calls and callbacks that walk the list, and use what they found in it.
    mutable CallsInFlight readers;
    // The session that a host call found last: a reader's to read and write, the work's to clear.
    mutable std::atomic<const Session*> lastFound{nullptr};
    // Taken, with nothing failed or missed: a host call goes straight to the sessions.
    std::atomic<bool> whole{false};

    // Only the work touches these, and the teardown once the work is idle.
    platform::ComPtr<IAudioSessionManager2> manager;
    platform::ComPtr<SessionCreatedNotify> created;
    bool createdRegistered = false;

    // Why the sessions cannot be used, while they cannot: not taken yet, being taken again, or
    // the platform's reason (no device, no sessions).
    std::atomic<HRESULT> unusableBecause{kRebuilding};
    // How many times the sessions were taken; the first call waits for 1.
    std::atomic<unsigned> takings{0};
    std::atomic<bool> takingStarted{false};
    // What the work has to do.
    std::atomic<bool> takeAgain{false};
    // Whether the taking asked for tells the hosts to list again: after a switch, or a taking
    // that mends a failed one.
    std::atomic<bool> tellAfterTaking{false};
    // A session or the new sessions' notification could not be followed since the last taking.
    std::atomic<bool> sessionsMissed{false};
    // The host calls that met a failed or missed taking since the last taking, and how many
    // pass before one has the sessions taken again.
    std::atomic<unsigned> callsSinceTaking{0};
    std::atomic<unsigned> callsBetweenRetakings{0};
    // The taking asked for mends a failure: one that fails again waits longer for the next.
    std::atomic<bool> retaking{false};
    std::atomic<bool> endedSeen{false};
    std::atomic<bool> processesEnded{false};
    std::atomic<bool> closing{false};
    // The work's alone, and the teardown's after the work.
    ProcessWatch* watches = nullptr;
    ProcessWatch* stuckWatches = nullptr;
    ApplicationSet* nextLeftAlive = nullptr;
    std::atomic<Created*> createdSessions{nullptr};
    // Whether the work is idle, submitted or running, or running with more to do.
    std::atomic<int> workState{0};
    platform::PoolWork work;
    std::atomic<bool> shuttingDown{false};
};

// The getters are here, inline, so that an export's get on an application is made in the export
// itself: a few instructions beside the platform's call. The compilers judge them too large to
// inline on their own, for the failures they record, so it is asked for.
__attribute__((always_inline)) inline int ApplicationSet::Level(DWORD processId, UINT& level) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    float scalar = 0.0f;
    HRESULT result = kNoDevice;
    {
        // Used in place, as ForEachVolume's records are: the level is the first session's.
        const CallsInFlight::Call reading(readers);
        if (const Session* const session = processId != 0 ? HintedFirstOf(processId) : nullptr) {
            result = session->volume->GetMasterVolume(&scalar);
        }
    }
    if (FAILED(result)) {
        return Failed(result);
    }
    level = ScalarToPercentage(scalar);
    return Succeeded();
}

__attribute__((always_inline)) inline int ApplicationSet::Muted(DWORD processId, BOOL& muted) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    BOOL every = FALSE;
    HRESULT result = kNoDevice;
    {
        // Used in place, as ForEachVolume's records are: muted when every session is. Most
        // processes have one session; the others are asked out of line.
        const CallsInFlight::Call reading(readers);
        if (const Session* const session = processId != 0 ? HintedFirstOf(processId) : nullptr) {
            result = session->volume->GetMute(&every);
            const Session* const next = session->next.load();
            if (SUCCEEDED(result) && next != nullptr && next->processId == processId) {
                result = MutedToo(*next, every);
            }
        }
    }
    if (FAILED(result)) {
        return Failed(result);
    }
    muted = every != FALSE ? TRUE : FALSE;
    return Succeeded();
}

template <class Visit>
int ApplicationSet::ForEachApplication(Visit visit) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    const CallsInFlight::Call reading(readers);
    DWORD last = 0;
    for (const Session* session = first.load(); session != nullptr;
         session = session->next.load()) {
        if (session->processId != last) {
            last = session->processId;
            visit(last);
        }
    }
    return Succeeded();
}

}  // namespace ardune
