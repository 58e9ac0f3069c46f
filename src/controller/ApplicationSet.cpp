#include "controller/ApplicationSet.h"

#include <utility>

#include "controller/VolumeControl.h"
#include "notify/LevelConversion.h"
#include "notify/VolumeNotify.h"
#include "sync/Locks.h"
#include "sync/RunningCalls.h"

namespace ardune {

using platform::ComPtr;

namespace {

// How long a host's first call waits for the sessions to be taken.
constexpr DWORD kFirstTakingMilliseconds = 2000;

// Whether the process has ended: the platform may list its sessions until it notices. A process
// that cannot be opened for another reason (another user's, say) is taken to run.
bool ProcessHasEnded(DWORD processId) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

constexpr int kWorkIdle = 0;
constexpr int kWorkSubmitted = 1;
constexpr int kWorkRequeued = 2;

// Joins the multithreaded apartment for the work's run, where the session manager tells of new
// sessions, and leaves it after.
class MultithreadedApartment {
  public:
    MultithreadedApartment() : joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~MultithreadedApartment() {
        if (joined) {
            CoUninitialize();
        }
    }
    MultithreadedApartment(const MultithreadedApartment&) = delete;
    MultithreadedApartment& operator=(const MultithreadedApartment&) = delete;

  private:
    const bool joined;
};

}  // namespace

ApplicationSet::~ApplicationSet() {
    CloseEverything();
    Created* pending = createdSessions.exchange(nullptr);
    while (pending != nullptr) {
        Created* const next = pending->next;
        pending->control->Release();
        delete pending;
        pending = next;
    }
}

// --- Host calls ---------------------------------------------------------------------------------

HRESULT ApplicationSet::Usable() {
    // Read first: the exchange writes the word's cache line, which every call reads.
    if (!takingStarted.load() && !takingStarted.exchange(true)) {
        takeAgain.store(true);
        Schedule();
    }
    if (takings.load() != 0) {
        return unusableBecause.load();
    }
    const Deadline deadline(kFirstTakingMilliseconds);
    while (takings.load() == 0) {
        if (!deadline.PauseBeforeLookingAgain()) {
            return kTimedOut;
        }
    }
    return unusableBecause.load();
}

bool ApplicationSet::HasLocked(DWORD processId) const {
    for (const Session* session = first; session != nullptr; session = session->next) {
        if (session->processId == processId) {
            return true;
        }
    }
    return false;
}

int ApplicationSet::Has(DWORD processId) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    SharedLock hold(sessionsLock);
    return processId != 0 && HasLocked(processId) ? Succeeded() : Failed(kNoDevice);
}

bool ApplicationSet::WordOfLocked(DWORD processId, WPARAM& word) const {
    const Session* firstOfProcess = nullptr;
    bool everyOneMuted = true;
    for (const Session* session = first; session != nullptr; session = session->next) {
        if (session->processId != processId) {
            continue;
        }
        if (firstOfProcess == nullptr) {
            firstOfProcess = session;
        }
        everyOneMuted = everyOneMuted && session->events->Muted();
    }
    if (firstOfProcess == nullptr) {
        return false;
    }
    word = VolumeMessageParameter(ScalarToPercentage(firstOfProcess->events->Level()),
                                  everyOneMuted ? TRUE : FALSE);
    return true;
}

int ApplicationSet::Level(DWORD processId, UINT& level) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    const ComPtr<ISimpleAudioVolume> volume = FirstVolume(processId);
    if (!volume) {
        return Failed(kNoDevice);
    }
    float scalar = 0.0f;
    const HRESULT result = volume->GetMasterVolume(&scalar);
    if (FAILED(result)) {
        return Failed(result);
    }
    level = ScalarToPercentage(scalar);
    return Succeeded();
}

int ApplicationSet::Muted(DWORD processId, BOOL& muted) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    bool any = false;
    bool every = true;
    for (std::size_t skip = 0;; skip += kSessionsAtOnce) {
        ComPtr<ISimpleAudioVolume> volumes[kSessionsAtOnce];
        const std::size_t copied = processId != 0 ? CopyVolumes(processId, skip, volumes) : 0;
        for (std::size_t index = 0; index < copied; ++index) {
            BOOL state = FALSE;
            const HRESULT result = volumes[index]->GetMute(&state);
            if (FAILED(result)) {
                return Failed(result);
            }
            any = true;
            every = every && state != FALSE;
        }
        if (copied < kSessionsAtOnce) {
            break;
        }
    }
    if (!any) {
        return Failed(kNoDevice);
    }
    muted = every ? TRUE : FALSE;
    return Succeeded();
}

template <class Change>
int ApplicationSet::ChangeEach(DWORD processId, Change change) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    bool any = false;
    for (std::size_t skip = 0;; skip += kSessionsAtOnce) {
        ComPtr<ISimpleAudioVolume> volumes[kSessionsAtOnce];
        const std::size_t copied = processId != 0 ? CopyVolumes(processId, skip, volumes) : 0;
        for (std::size_t index = 0; index < copied; ++index) {
            const HRESULT result = change(*volumes[index]);
            if (FAILED(result)) {
                return Failed(result);
            }
            any = true;
        }
        if (copied < kSessionsAtOnce) {
            break;
        }
    }
    return any ? Succeeded() : Failed(kNoDevice);
}

int ApplicationSet::SetLevel(DWORD processId, UINT level) {
    return ChangeEach(processId, [level](ISimpleAudioVolume& volume) {
        return volume.SetMasterVolume(PercentageToScalar(level), &VolumeEventContext);
    });
}

int ApplicationSet::SetMuted(DWORD processId, BOOL muted) {
    return ChangeEach(processId, [muted](ISimpleAudioVolume& volume) {
        return volume.SetMute(muted != FALSE ? TRUE : FALSE, &VolumeEventContext);
    });
}

ComPtr<ISimpleAudioVolume> ApplicationSet::FirstVolume(DWORD processId) {
    if (processId == 0) {
        return {};
    }
    SharedLock hold(sessionsLock);
    for (const Session* session = first; session != nullptr && session->processId <= processId;
         session = session->next) {
        if (session->processId == processId) {
            return session->volume;
        }
    }
    return {};
}

std::size_t ApplicationSet::CopyVolumes(DWORD processId, std::size_t skip,
                                        ComPtr<ISimpleAudioVolume> (&into)[kSessionsAtOnce]) {
    // References are copied under the lock and used after it: a session let go of meanwhile is
    // given back by the last of them, on this host thread. The list is in process order, so the
    // walk stops past the process.
    SharedLock hold(sessionsLock);
    std::size_t seen = 0;
    std::size_t copied = 0;
    for (const Session* session = first;
         session != nullptr && copied < kSessionsAtOnce && session->processId <= processId;
         session = session->next) {
        if (session->processId == processId && seen++ >= skip) {
            into[copied++] = session->volume;
        }
    }
    return copied;
}

bool ApplicationSet::AddRegistration(HWND window, UINT volumeMessage, UINT listMessage) {
    // A host that only listens is told from the first registration on: the sessions are taken
    // now. Where the platform offers none, the registration is kept all the same.
    Usable();
    return registrations.Add(window, volumeMessage, listMessage);
}

void ApplicationSet::RemoveRegistrations(HWND window, UINT volumeMessage, UINT listMessage) {
    registrations.Remove(window, volumeMessage, listMessage);
}

// --- Reports ------------------------------------------------------------------------------------

void ApplicationSet::SessionVolumeChanged(const SessionEvents& session) {
    WPARAM word = 0;
    {
        SharedLock hold(sessionsLock);
        if (!WordOfLocked(session.ProcessId(), word)) {
            return;
        }
    }
    registrations.PostToEach(word, static_cast<LPARAM>(session.ProcessId()));
}

void ApplicationSet::SessionEnded() {
    endedSeen.store(true);
    Schedule();
}

void ApplicationSet::SessionCreated(IAudioSessionControl& session) {
    // Followed by the work: registering with the session here is what the platform forbids.
    Created* const noted = new Created;
    if (noted == nullptr) {
        return;
    }
    session.AddRef();
    noted->control = &session;
    Created* head = createdSessions.load();
    do {
        noted->next = head;
    } while (!createdSessions.compare_exchange_weak(head, noted));
    Schedule();
}

void ApplicationSet::OutputSwitched() noexcept {
    if (!takingStarted.load()) {
        // Nothing taken yet: the first call takes the new device's.
        return;
    }
    switched.store(true);
    takeAgain.store(true);
    Schedule();
}

// --- The work -----------------------------------------------------------------------------------

void ApplicationSet::Schedule() noexcept {
    if (shuttingDown.load() && !closing.load()) {
        return;
    }
    if (workState.exchange(kWorkRequeued) != kWorkIdle) {
        return;
    }
    work.run = &ApplicationSet::RunWork;
    work.context = this;
    if (!platform::SubmitToThreadPool(work)) {
        workState.store(kWorkIdle);
        // Without the pool nothing can be taken; a first call must not wait for it.
        unusableBecause.store(kNoMemory);
        takings.fetch_add(1);
    }
}

void ApplicationSet::RunWork(void* set) noexcept {
    static_cast<ApplicationSet*>(set)->Work();
}

void ApplicationSet::Work() noexcept {
    const MultithreadedApartment apartment;
    for (;;) {
        workState.store(kWorkSubmitted);
        if (closing.load()) {
            CloseEverything();
        } else if (!shuttingDown.load()) {
            if (takeAgain.exchange(false)) {
                TakeSessions(switched.exchange(false));
            }
            if (endedSeen.exchange(false)) {
                LetGoOfEnded();
            }
            if (processesEnded.exchange(false)) {
                LetGoOfEndedProcesses();
            }
            FollowCreated();
            WatchProcesses();
        }
        int expected = kWorkSubmitted;
        // The work's last touch of the set: once idle, the teardown may delete it.
        if (workState.compare_exchange_strong(expected, kWorkIdle)) {
            return;
        }
    }
}

void ApplicationSet::TakeSessions(bool afterSwitch) noexcept {
    unusableBecause.store(kRebuilding);
    Session* old = nullptr;
    {
        ExclusiveLock hold(sessionsLock);
        old = std::exchange(first, nullptr);
    }
    LetGo(old);
    LetGoOfManager();

    HRESULT failure = S_OK;
    const ComPtr<IMMDevice> device = output.FollowedDeviceNow();
    ComPtr<IAudioSessionEnumerator> sessions;
    if (!device) {
        failure = kNoDevice;
    } else if (SUCCEEDED(failure = device->Activate(IID_IAudioSessionManager2, CLSCTX_INPROC_SERVER,
                                                    nullptr, manager.ReceiveVoid())) &&
               SUCCEEDED(failure = manager->GetSessionEnumerator(sessions.Receive()))) {
        // The enumerator was asked for first: only then does the manager tell of new sessions.
        created = ComPtr<SessionCreatedNotify>::Share(new SessionCreatedNotify(this));
        createdRegistered =
            created && SUCCEEDED(manager->RegisterSessionNotification(created.Get()));
        int count = 0;
        if (FAILED(failure = sessions->GetCount(&count))) {
            count = 0;
        }
        for (int index = 0; index < count; ++index) {
            ComPtr<IAudioSessionControl> control;
            if (FAILED(sessions->GetSession(index, control.Receive())) || !control) {
                continue;
            }
            if (Session* const followed = Follow(*control.Get())) {
                ExclusiveLock hold(sessionsLock);
                LinkLocked(followed);
            }
        }
    }
    if (FAILED(failure)) {
        LetGoOfManager();
    }
    unusableBecause.store(FAILED(failure) ? failure : S_OK);
    takings.fetch_add(1);
    if (afterSwitch) {
        registrations.PostSecondToEach(ARDUNE_APPLICATIONS_CHANGED, 0);
    }
}

ApplicationSet::Session* ApplicationSet::Follow(IAudioSessionControl& control) noexcept {
    ComPtr<IAudioSessionControl2> described;
    if (FAILED(control.QueryInterface(IID_IAudioSessionControl2, described.ReceiveVoid())) ||
        !described) {
        return nullptr;
    }
    AudioSessionState state = AudioSessionStateInactive;
    DWORD processId = 0;
    if (described->IsSystemSoundsSession() == S_OK || FAILED(described->GetState(&state)) ||
        state == AudioSessionStateExpired || FAILED(described->GetProcessId(&processId)) ||
        processId == 0 || ProcessHasEnded(processId)) {
        return nullptr;
    }
    ComPtr<ISimpleAudioVolume> volume;
    float level = 0.0f;
    BOOL muted = FALSE;
    if (FAILED(control.QueryInterface(IID_ISimpleAudioVolume, volume.ReceiveVoid())) || !volume ||
        FAILED(volume->GetMasterVolume(&level)) || FAILED(volume->GetMute(&muted))) {
        return nullptr;
    }
    Session* const followed = new Session;
    if (followed == nullptr) {
        return nullptr;
    }
    followed->events =
        ComPtr<SessionEvents>::Share(new SessionEvents(this, processId, level, muted));
    if (!followed->events ||
        FAILED(described->RegisterAudioSessionNotification(followed->events.Get()))) {
        followed->events.Reset();
        delete followed;
        return nullptr;
    }
    followed->control = std::move(described);
    followed->volume = std::move(volume);
    followed->processId = processId;
    return followed;
}

void ApplicationSet::LinkLocked(Session* added) noexcept {
    Session** link = &first;
    while (*link != nullptr && (*link)->processId <= added->processId) {
        link = &(*link)->next;
    }
    added->next = *link;
    *link = added;
}

void ApplicationSet::FollowCreated() noexcept {
    Created* noted = createdSessions.exchange(nullptr);
    // Noted newest first: followed in the order the platform made them.
    Created* inOrder = nullptr;
    while (noted != nullptr) {
        Created* const next = noted->next;
        noted->next = inOrder;
        inOrder = noted;
        noted = next;
    }
    while (inOrder != nullptr) {
        Created* const next = inOrder->next;
        if (Session* const followed = Follow(*inOrder->control)) {
            bool appeared = false;
            {
                ExclusiveLock hold(sessionsLock);
                appeared = !HasLocked(followed->processId);
                LinkLocked(followed);
            }
            if (appeared) {
                registrations.PostSecondToEach(ARDUNE_APPLICATION_ADDED,
                                               static_cast<LPARAM>(followed->processId));
            }
        }
        inOrder->control->Release();
        delete inOrder;
        inOrder = next;
    }
}

void ApplicationSet::LetGoOfEnded() noexcept {
    Session* ended = nullptr;
    {
        ExclusiveLock hold(sessionsLock);
        Session** link = &first;
        while (*link != nullptr) {
            Session* const session = *link;
            if (session->events->Ended()) {
                *link = session->next;
                session->next = ended;
                ended = session;
            } else {
                link = &session->next;
            }
        }
    }
    // Each process whose last session ended is told once.
    for (const Session* session = ended; session != nullptr; session = session->next) {
        bool toldAlready = false;
        for (const Session* earlier = ended; earlier != session; earlier = earlier->next) {
            toldAlready = toldAlready || earlier->processId == session->processId;
        }
        bool stillPlays = false;
        if (!toldAlready) {
            SharedLock hold(sessionsLock);
            stillPlays = HasLocked(session->processId);
        }
        if (!toldAlready && !stillPlays) {
            registrations.PostSecondToEach(ARDUNE_APPLICATION_REMOVED,
                                           static_cast<LPARAM>(session->processId));
        }
    }
    LetGo(ended);
}

void ApplicationSet::LetGo(Session* chain) noexcept {
    while (chain != nullptr) {
        Session* const next = chain->next;
        chain->events->DetachOwner();
        chain->control->UnregisterAudioSessionNotification(chain->events.Get());
        delete chain;
        chain = next;
    }
}

void ApplicationSet::LetGoOfManager() noexcept {
    if (created) {
        created->DetachOwner();
        if (createdRegistered && manager) {
            manager->UnregisterSessionNotification(created.Get());
        }
    }
    createdRegistered = false;
    created.Reset();
    manager.Reset();
}

// --- Teardown -----------------------------------------------------------------------------------

bool ApplicationSet::ShutDown(const Deadline& deadline) noexcept {
    // From here the reports submit no work, and the work lets go of everything: on a thread of
    // the pool, which holds no lock of the host's (the loader's, when this runs in a DllMain)
    // while it waits for a process watch's callback to return.
    shuttingDown.store(true);
    if (takingStarted.load()) {
        closing.store(true);
        Schedule();
    }
    while (workState.load() != kWorkIdle) {
        if (!deadline.PauseBeforeLookingAgain()) {
            return false;
        }
    }
    CloseEverything();
    return RunningCalls::WaitForEarlierCalls(deadline);
}

void ApplicationSet::CloseEverything() noexcept {
    Session* taken = nullptr;
    {
        ExclusiveLock hold(sessionsLock);
        taken = std::exchange(first, nullptr);
    }
    LetGo(taken);
    LetGoOfManager();
    while (ProcessWatch* const watch = watches) {
        watches = watch->next;
        StopWatching(watch);
    }
}

// --- Processes ----------------------------------------------------------------------------------

void CALLBACK ApplicationSet::ProcessEnded(PVOID context, BOOLEAN) noexcept {
    auto* const watch = static_cast<ProcessWatch*>(context);
    watch->ended.store(true);
    watch->set->processesEnded.store(true);
    watch->set->Schedule();
}

void ApplicationSet::StopWatching(ProcessWatch* watch) noexcept {
    if (watch->wait != nullptr) {
        UnregisterWaitEx(watch->wait, INVALID_HANDLE_VALUE);
    }
    if (watch->process != nullptr) {
        CloseHandle(watch->process);
    }
    delete watch;
}

void ApplicationSet::WatchProcesses() noexcept {
    // The watches of processes that have no session any more go.
    ProcessWatch** link = &watches;
    while (*link != nullptr) {
        ProcessWatch* const watch = *link;
        bool has = false;
        {
            SharedLock hold(sessionsLock);
            has = HasLocked(watch->processId);
        }
        if (has) {
            link = &watch->next;
        } else {
            *link = watch->next;
            StopWatching(watch);
        }
    }
    // Every process with a session and no watch gets one, a batch at a time.
    for (;;) {
        DWORD unwatched[kProcessesAtOnce] = {};
        const std::size_t count = Unwatched(unwatched);
        if (count == 0) {
            return;
        }
        for (std::size_t index = 0; index < count; ++index) {
            if (!Watch(unwatched[index])) {
                return;
            }
        }
    }
}

std::size_t ApplicationSet::Unwatched(DWORD (&into)[kProcessesAtOnce]) const noexcept {
    std::size_t count = 0;
    {
        SharedLock hold(sessionsLock);
        for (const Session* session = first; session != nullptr && count < kProcessesAtOnce;
             session = session->next) {
            bool known = count > 0 && into[count - 1] == session->processId;
            for (const ProcessWatch* watch = watches; watch != nullptr && !known;
                 watch = watch->next) {
                known = watch->processId == session->processId;
            }
            if (!known) {
                into[count++] = session->processId;
            }
        }
    }
    return count;
}

bool ApplicationSet::Watch(DWORD processId) noexcept {
    ProcessWatch* const watch = new ProcessWatch;
    if (watch == nullptr) {
        return false;
    }
    {
        watch->set = this;
        watch->processId = processId;
        watch->process = OpenProcess(SYNCHRONIZE, FALSE, processId);
        if (watch->process == nullptr ||
            RegisterWaitForSingleObject(&watch->wait, watch->process, &ApplicationSet::ProcessEnded,
                                        watch, INFINITE, WT_EXECUTEONLYONCE) == FALSE) {
            // A process that cannot be watched is heard of only by its sessions' reports; it is
            // kept in the list so that it is not tried again at every turn of the work.
            watch->wait = nullptr;
        }
        watch->next = watches;
        watches = watch;
    }
    return true;
}

void ApplicationSet::LetGoOfEndedProcesses() noexcept {
    for (ProcessWatch** link = &watches; *link != nullptr;) {
        ProcessWatch* const watch = *link;
        if (!watch->ended.load()) {
            link = &watch->next;
            continue;
        }
        *link = watch->next;
        const DWORD processId = watch->processId;
        StopWatching(watch);
        Session* gone = nullptr;
        {
            ExclusiveLock hold(sessionsLock);
            for (Session** at = &first; *at != nullptr;) {
                Session* const session = *at;
                if (session->processId == processId) {
                    *at = session->next;
                    session->next = gone;
                    gone = session;
                } else {
                    at = &session->next;
                }
            }
        }
        if (gone != nullptr) {
            LetGo(gone);
            registrations.PostSecondToEach(ARDUNE_APPLICATION_REMOVED,
                                           static_cast<LPARAM>(processId));
        }
    }
}

}  // namespace ardune
