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
// - the host calls and the callbacks read the sessions under `sessionsLock` held shared, only to
//   copy references or read the latest levels; the work holds it exclusive only to link and
//   unlink sessions made and given back outside it. No platform call is made under it.
#pragma once

#include <atomic>
#include <cstddef>

#include "errors/LastResult.h"
#include "notify/RegistrationList.h"
#include "notify/SessionEvents.h"
#include "platform/ComPtr.h"
#include "platform/Heap.h"
#include "platform/Platform.h"
#include "platform/ThreadPool.h"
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
    // platform's calls until the deadline. True when done: the set may be deleted.
    bool ShutDown(const Deadline& deadline) noexcept;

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
        Session* next = nullptr;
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
    // The most sessions of one process that a call copies at once.
    static constexpr std::size_t kSessionsAtOnce = 4;
    // The most processes that the work looks at in one batch.
    static constexpr std::size_t kProcessesAtOnce = 16;

    // Whether the sessions can be used now: waits for the first taking; S_OK or the reason.
    HRESULT Usable();
    // Copies references on the volume controls of the process's sessions, from the `skip`th on,
    // into `into`: how many it copied.
    std::size_t CopyVolumes(DWORD processId, std::size_t skip,
                            platform::ComPtr<ISimpleAudioVolume> (&into)[kSessionsAtOnce]);
    // A reference on the volume control of the process's first session, or null.
    platform::ComPtr<ISimpleAudioVolume> FirstVolume(DWORD processId);
    // Runs change(ISimpleAudioVolume&) on every session of the process.
    template <class Change>
    int ChangeEach(DWORD processId, Change change);
    // The volume word of the process as the getters give it, from the latest states: false when
    // it has no session. Under sessionsLock.
    bool WordOfLocked(DWORD processId, WPARAM& word) const;
    bool HasLocked(DWORD processId) const;

    // The work, on a thread of the pool.
    void Schedule() noexcept;
    static void RunWork(void* set) noexcept;
    void Work() noexcept;
    void TakeSessions(bool afterSwitch) noexcept;
    void FollowCreated() noexcept;
    void LetGoOfEnded() noexcept;
    // A record of a session that the library follows from now on, registered with it, or null
    // (the system sounds' session, an expired one, or one that would not tell).
    Session* Follow(IAudioSessionControl& control) noexcept;
    // Links `added` in process order, after the sessions of the same process; under the lock.
    void LinkLocked(Session* added) noexcept;
    // Unregisters and gives back a chain of records that nothing reaches any more.
    static void LetGo(Session* chain) noexcept;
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
    // Ends the platform's wait, waiting for a callback that is running; on the work's thread.
    static void StopWatching(ProcessWatch* watch) noexcept;
    // The teardown's part of the work: everything let go of, on the pool's thread.
    void CloseEverything() noexcept;

    VolumeControl& output;
    RegistrationList registrations;

    mutable SRWLOCK sessionsLock = SRWLOCK_INIT;
    // Ordered by process id; in the platform's order within a process.
    Session* first = nullptr;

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
    std::atomic<bool> switched{false};
    std::atomic<bool> endedSeen{false};
    std::atomic<bool> processesEnded{false};
    std::atomic<bool> closing{false};
    // The work's alone, and the teardown's after the work.
    ProcessWatch* watches = nullptr;
    ApplicationSet* nextLeftAlive = nullptr;
    std::atomic<Created*> createdSessions{nullptr};
    // Whether the work is idle, submitted or running, or running with more to do.
    std::atomic<int> workState{0};
    platform::PoolWork work;
    std::atomic<bool> shuttingDown{false};
};

template <class Visit>
int ApplicationSet::ForEachApplication(Visit visit) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    SRWLOCK* const lock = &sessionsLock;
    AcquireSRWLockShared(lock);
    DWORD last = 0;
    for (const Session* session = first; session != nullptr; session = session->next) {
        if (session->processId != last) {
            last = session->processId;
            visit(last);
        }
    }
    ReleaseSRWLockShared(lock);
    return Succeeded();
}

}  // namespace ardune
