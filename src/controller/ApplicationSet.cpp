#include "controller/ApplicationSet.h"

#include <utility>

#include "controller/VolumeControl.h"
#include "notify/LevelConversion.h"
#include "notify/VolumeNotify.h"
#include "sync/ModuleLifetime.h"
#include "sync/RunningCalls.h"

namespace ardune {

using platform::ComPtr;

namespace {

// How long a host's call waits for the sessions to be taken.
constexpr DWORD kTakingMilliseconds = 2000;
// After a taking that failed or missed a session, the next host call has the sessions taken
// again. Each retaking that fails or misses again doubles the calls that pass before the next
// one asks, up to the most: a platform that keeps refusing costs a host that calls in a loop one
// taking in that many calls, not one a call, and hosts that list again whenever told to are not
// told at every call. Counted in calls rather than time, so that what a host sees follows from
// what it did.
constexpr unsigned kMostCallsBetweenRetakings = 1024;

// Whether a taking that failed for this reason is worth trying again: not when the audio system
// offers no sessions, nor while a taking runs.
bool MendedByRetaking(HRESULT reason) {
    return FAILED(reason) && reason != E_NOTIMPL && reason != E_NOINTERFACE &&
           reason != kRebuilding;
}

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
    bool Joined() const { return joined; }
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

HRESULT ApplicationSet::UsableOnceTaken() {
    // Read first: the exchange writes the word's cache line, which every call reads.
    if (!takingStarted.load() && !takingStarted.exchange(true)) {
        // The call that starts the first taking answers what it met, however soon it ended.
        takeAgain.store(true);
        Schedule();
        return WaitForTakingAfter(0);
    }
    const unsigned taken = takings.load();
    if (taken == 0) {
        return WaitForTakingAfter(0);
    }
    const HRESULT reason = unusableBecause.load();
    if (MendedByRetaking(reason) || (SUCCEEDED(reason) && sessionsMissed.load())) {
        // A failure the platform may not repeat, or sessions that are not whole: this call waits
        // for a new taking, as a first call does, unless too few calls passed since the last.
        return RetakeAfterFailure() ? WaitForTakingAfter(taken) : reason;
    }
    return reason;
}

bool ApplicationSet::RetakeAfterFailure() noexcept {
    if (callsSinceTaking.fetch_add(1) < callsBetweenRetakings.load()) {
        return false;
    }
    callsSinceTaking.store(0);
    retaking.store(true);
    tellAfterTaking.store(true);
    takeAgain.store(true);
    Schedule();
    return true;
}

HRESULT ApplicationSet::WaitForTakingAfter(unsigned after) {
    const Deadline deadline(kTakingMilliseconds);
    while (takings.load() == after) {
        if (!deadline.PauseBeforeLookingAgain()) {
            return kTimedOut;
        }
    }
    return unusableBecause.load();
}

void ApplicationSet::NoteMissed() noexcept {
    sessionsMissed.store(true);
    whole.store(false);
}

const ApplicationSet::Session* ApplicationSet::FindAndHint(DWORD processId) const noexcept {
    const Session* const found = FirstOf(processId);
    if (found != nullptr) {
        lastFound.store(found);
    }
    return found;
}

const ApplicationSet::Session* ApplicationSet::FirstOf(DWORD processId) const noexcept {
    // The list is in process order, so the walk stops past the process.
    for (const Session* session = first.load();
         session != nullptr && session->processId <= processId; session = session->next.load()) {
        if (session->processId == processId) {
            return session;
        }
    }
    return nullptr;
}

int ApplicationSet::Has(DWORD processId) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    const CallsInFlight::Call reading(readers);
    return processId != 0 && Follows(processId) ? Succeeded() : Failed(kNoDevice);
}

bool ApplicationSet::WordOf(DWORD processId, WPARAM& word) const {
    const Session* const firstOfProcess = FirstOf(processId);
    if (firstOfProcess == nullptr) {
        return false;
    }
    bool everyOneMuted = true;
    for (const Session* session = firstOfProcess;
         session != nullptr && session->processId == processId; session = session->next.load()) {
        everyOneMuted = everyOneMuted && session->events->Muted();
    }
    word = VolumeMessageParameter(ScalarToPercentage(firstOfProcess->events->Level()),
                                  everyOneMuted ? TRUE : FALSE);
    return true;
}

HRESULT ApplicationSet::MutedToo(const Session& second, BOOL& every) const noexcept {
    for (const Session* session = &second;
         session != nullptr && session->processId == second.processId;
         session = session->next.load()) {
        BOOL state = FALSE;
        const HRESULT result = session->volume->GetMute(&state);
        if (FAILED(result)) {
            return result;
        }
        every = every != FALSE && state != FALSE ? TRUE : FALSE;
    }
    return S_OK;
}

template <class Use>
HRESULT ApplicationSet::ForEachVolume(DWORD processId, Use use) {
    if (processId == 0) {
        return kNoDevice;
    }
    // The records are used in place: the work gives one back only after the readers that began
    // before it unlinked it, this one among them, have returned.
    const CallsInFlight::Call reading(readers);
    const Session* session = HintedFirstOf(processId);
    if (session == nullptr) {
        return kNoDevice;
    }
    for (; session != nullptr && session->processId == processId; session = session->next.load()) {
        const HRESULT result = use(*session->volume.Get());
        if (FAILED(result)) {
            return result;
        }
    }
    return S_OK;
}

int ApplicationSet::SetLevel(DWORD processId, UINT level) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    const HRESULT result = ForEachVolume(processId, [level](ISimpleAudioVolume& volume) {
        return volume.SetMasterVolume(PercentageToScalar(level), &VolumeEventContext);
    });
    return SUCCEEDED(result) ? Succeeded() : Failed(result);
}

int ApplicationSet::SetMuted(DWORD processId, BOOL muted) {
    const HRESULT usable = Usable();
    if (FAILED(usable)) {
        return Failed(usable);
    }
    const HRESULT result = ForEachVolume(processId, [muted](ISimpleAudioVolume& volume) {
        return volume.SetMute(muted != FALSE ? TRUE : FALSE, &VolumeEventContext);
    });
    return SUCCEEDED(result) ? Succeeded() : Failed(result);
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
        const CallsInFlight::Call reading(readers);
        if (!WordOf(session.ProcessId(), word)) {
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
        // Found again by the next taking, which a later host call asks for.
        NoteMissed();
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
    tellAfterTaking.store(true);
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
        // Without the pool nothing can be taken, nor what was asked followed: the calls answer
        // so, a first call without waiting for it, until a later one has the work run again.
        whole.store(false);
        unusableBecause.store(kNoMemory);
        takings.fetch_add(1);
    }
}

void ApplicationSet::RunWork(void* set) noexcept {
    static_cast<ApplicationSet*>(set)->Work();
}

void ApplicationSet::Work() noexcept {
    for (;;) {
        workState.store(kWorkSubmitted);
        // Joined for each turn: a turn that could not join it may be followed by one that can.
        const MultithreadedApartment apartment;
        if (closing.load()) {
            CloseEverything();
        } else if (!shuttingDown.load()) {
            if (takeAgain.exchange(false)) {
                const bool tellHosts = tellAfterTaking.exchange(false);
                const bool mending = retaking.exchange(false);
                TakeSessions(apartment.Joined());
                NoteHowTheTakingWent(mending);
                // After a switch whatever the taking met; after a mending, once it mended.
                if (tellHosts && (!mending || SUCCEEDED(unusableBecause.load()))) {
                    registrations.PostSecondToEach(ARDUNE_APPLICATIONS_CHANGED, 0);
                }
            }
            if (endedSeen.exchange(false)) {
                LetGoOfEnded();
            }
            if (processesEnded.exchange(false)) {
                LetGoOfEndedProcesses();
            }
            FollowCreated();
            StopStuckWatches();
            WatchProcesses();
        }
        int expected = kWorkSubmitted;
        // The work's last touch of the set: once idle, the teardown may delete it.
        if (workState.compare_exchange_strong(expected, kWorkIdle)) {
            return;
        }
    }
}

void ApplicationSet::TakeSessions(bool inApartment) noexcept {
    whole.store(false);
    unusableBecause.store(kRebuilding);
    sessionsMissed.store(false);
    LetGo(Unlink([](const Session&) { return true; }));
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
        if (!createdRegistered || !inApartment) {
            NoteMissed();
        }
        int count = 0;
        if (FAILED(failure = sessions->GetCount(&count))) {
            count = 0;
        }
        for (int index = 0; index < count; ++index) {
            ComPtr<IAudioSessionControl> control;
            if (FAILED(sessions->GetSession(index, control.Receive())) || !control) {
                NoteMissed();
                continue;
            }
            if (Session* const followed = Follow(*control.Get())) {
                Link(followed);
            }
        }
    }
    if (FAILED(failure)) {
        LetGoOfManager();
    }
    unusableBecause.store(FAILED(failure) ? failure : S_OK);
    whole.store(SUCCEEDED(failure) && !sessionsMissed.load());
    callsSinceTaking.store(0);
    takings.fetch_add(1);
}

void ApplicationSet::NoteHowTheTakingWent(bool wasRetake) noexcept {
    if (whole.load()) {
        callsBetweenRetakings.store(0);
    } else if (wasRetake) {
        const unsigned doubled = callsBetweenRetakings.load() * 2 + 1;
        callsBetweenRetakings.store(
            doubled < kMostCallsBetweenRetakings ? doubled : kMostCallsBetweenRetakings);
    }
}

ApplicationSet::Session* ApplicationSet::Follow(IAudioSessionControl& control) noexcept {
    // A session that is no application is left out for good; one that could not be followed
    // marks the sessions missed, so that a later taking finds it.
    const auto missed = [this]() -> Session* {
        NoteMissed();
        return nullptr;
    };
    ComPtr<IAudioSessionControl2> described;
    if (FAILED(control.QueryInterface(IID_IAudioSessionControl2, described.ReceiveVoid())) ||
        !described) {
        return missed();
    }
    if (described->IsSystemSoundsSession() == S_OK) {
        return nullptr;
    }
    AudioSessionState state = AudioSessionStateInactive;
    DWORD processId = 0;
    if (FAILED(described->GetState(&state)) || FAILED(described->GetProcessId(&processId))) {
        return missed();
    }
    if (state == AudioSessionStateExpired || processId == 0 || ProcessHasEnded(processId)) {
        return nullptr;
    }
    ComPtr<ISimpleAudioVolume> volume;
    float level = 0.0f;
    BOOL muted = FALSE;
    if (FAILED(control.QueryInterface(IID_ISimpleAudioVolume, volume.ReceiveVoid())) || !volume ||
        FAILED(volume->GetMasterVolume(&level)) || FAILED(volume->GetMute(&muted))) {
        return missed();
    }
    Session* const followed = new Session;
    if (followed == nullptr) {
        return missed();
    }
    followed->events =
        ComPtr<SessionEvents>::Share(new SessionEvents(this, processId, level, muted));
    if (!followed->events ||
        FAILED(described->RegisterAudioSessionNotification(followed->events.Get()))) {
        followed->events.Reset();
        delete followed;
        return missed();
    }
    followed->control = std::move(described);
    followed->volume = std::move(volume);
    followed->processId = processId;
    return followed;
}

void ApplicationSet::Link(Session* added) noexcept {
    std::atomic<Session*>* link = &first;
    Session* after = link->load();
    while (after != nullptr && after->processId <= added->processId) {
        link = &after->next;
        after = link->load();
    }
    // Whole before it is reachable: a reader that finds it finds its fields and its link.
    added->next.store(after);
    link->store(added);
}

template <class Leaves>
ApplicationSet::Session* ApplicationSet::Unlink(Leaves leaves) noexcept {
    Session* chain = nullptr;
    Session** chainEnd = &chain;
    std::atomic<Session*>* link = &first;
    for (Session* session = link->load(); session != nullptr; session = link->load()) {
        if (leaves(*session)) {
            // Its own link stays: a reader standing on it goes on along the list.
            link->store(session->next.load());
            *chainEnd = session;
            chainEnd = &session->nextToLetGo;
        } else {
            link = &session->next;
        }
    }
    *chainEnd = nullptr;
    return chain;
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
            const bool appeared = !Follows(followed->processId);
            Link(followed);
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
    Session* const ended = Unlink([](const Session& session) { return session.events->Ended(); });
    // Each process whose last session ended is told once.
    for (const Session* session = ended; session != nullptr; session = session->nextToLetGo) {
        bool toldAlready = false;
        for (const Session* earlier = ended; earlier != session; earlier = earlier->nextToLetGo) {
            toldAlready = toldAlready || earlier->processId == session->processId;
        }
        if (!toldAlready && !Follows(session->processId)) {
            registrations.PostSecondToEach(ARDUNE_APPLICATION_REMOVED,
                                           static_cast<LPARAM>(session->processId));
        }
    }
    LetGo(ended);
}

void ApplicationSet::LetGo(Session* chain) noexcept {
    if (chain == nullptr) {
        return;
    }
    // A reader that found a record before it was unlinked may still be using it, and may still
    // leave it as the hint after the hint was cleared: the hint is cleared again once those
    // readers are done, and the readers that found the record by the hint meanwhile are waited
    // for too. Readers after that can reach the records neither by the list nor by the hint.
    lastFound.store(nullptr);
    readers.WaitForEarlierCalls(PauseBeforeLookingAgain);
    lastFound.store(nullptr);
    readers.WaitForEarlierCalls(PauseBeforeLookingAgain);
    while (chain != nullptr) {
        Session* const next = chain->nextToLetGo;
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
    if (stuckWatches != nullptr) {
        // The platform may still call a wait that would not end: the code it calls stays.
        ModuleLifetime::KeepForGood();
    }
    return RunningCalls::WaitForEarlierCalls(deadline);
}

void ApplicationSet::CloseEverything() noexcept {
    LetGo(Unlink([](const Session&) { return true; }));
    LetGoOfManager();
    while (ProcessWatch* const watch = watches) {
        watches = watch->next;
        StopWatching(watch);
    }
    StopStuckWatches();
}

// --- Processes ----------------------------------------------------------------------------------

void CALLBACK ApplicationSet::ProcessEnded(PVOID context, BOOLEAN) noexcept {
    auto* const watch = static_cast<ProcessWatch*>(context);
    watch->ended.store(true);
    watch->set->processesEnded.store(true);
    watch->set->Schedule();
}

void ApplicationSet::StopWatching(ProcessWatch* watch) noexcept {
    if (watch->wait != nullptr && UnregisterWaitEx(watch->wait, INVALID_HANDLE_VALUE) == FALSE) {
        // Still registered, maybe: its callback may come and reads the watch, and the wait may
        // still use the handle.
        watch->next = stuckWatches;
        stuckWatches = watch;
        return;
    }
    if (watch->process != nullptr) {
        CloseHandle(watch->process);
    }
    delete watch;
}

bool ApplicationSet::StopStuckWatches() noexcept {
    ProcessWatch* stuck = std::exchange(stuckWatches, nullptr);
    while (stuck != nullptr) {
        ProcessWatch* const next = stuck->next;
        StopWatching(stuck);
        stuck = next;
    }
    return stuckWatches == nullptr;
}

void ApplicationSet::WatchProcesses() noexcept {
    // The watches of processes that have no session any more go.
    ProcessWatch** link = &watches;
    while (*link != nullptr) {
        ProcessWatch* const watch = *link;
        if (Follows(watch->processId)) {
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
    for (const Session* session = first.load(); session != nullptr && count < kProcessesAtOnce;
         session = session->next.load()) {
        bool known = count > 0 && into[count - 1] == session->processId;
        for (const ProcessWatch* watch = watches; watch != nullptr && !known; watch = watch->next) {
            known = watch->processId == session->processId;
        }
        if (!known) {
            into[count++] = session->processId;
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
        Session* const gone =
            Unlink([processId](const Session& session) { return session.processId == processId; });
        if (gone != nullptr) {
            LetGo(gone);
            registrations.PostSecondToEach(ARDUNE_APPLICATION_REMOVED,
                                           static_cast<LPARAM>(processId));
        }
    }
}

}  // namespace ardune
