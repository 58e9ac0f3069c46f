/*
 * Plays one device's session manager: the scenario adds sessions, and clients list them through
 * enumerators or are told of them as they appear. A new session enters the list under the lock
 * before its report is posted; the report thread then gives every client that hears a control.
 * Asking for an enumerator has a lasting effect, since it sets the flag that a later registration
 * needs in order to hear. One mutex guards the lists and the flag, and it is free while
 * OnSessionCreated or a client's Release runs. A last check counts what was not given back.
 */
#include "FakeSessionManager.h"

#include <objbase.h>

#include <algorithm>

#include "../Check.h"

namespace e2e {

namespace {

// Answers for the calling thread, so it has to run on the thread that registers. A failed query,
// as on a thread with no apartment to belong to, counts as no.
bool InMultithreadedApartment() {
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && type == APTTYPE_MTA;
}

}  // namespace

// --- An enumerator ------------------------------------------------------------------------------

FakeSessionEnumerator::FakeSessionEnumerator(std::string objectName,
                                             std::vector<FakeSession*> listed)
    : SessionObject<IAudioSessionEnumerator>(std::move(objectName)), sessions(std::move(listed)) {}

HRESULT FakeSessionEnumerator::GetCount(int* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = static_cast<int>(sessions.size());
    return S_OK;
}

// With two sessions in the snapshot, indexes 0 and 1 each give a control whose reference the
// caller must release; -1 and 2 give E_INVALIDARG, with the caller's pointer already set to null.
HRESULT FakeSessionEnumerator::GetSession(int index, IAudioSessionControl** session) {
    if (session == nullptr) {
        return E_POINTER;
    }
    *session = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= sessions.size()) {
        return E_INVALIDARG;
    }
    *session = sessions[static_cast<std::size_t>(index)]->HandOutControl();
    return S_OK;
}

// --- The manager --------------------------------------------------------------------------------

FakeSessionManager::FakeSessionManager(const std::string& device, ReportThread& reportThread)
    : SessionObject<IAudioSessionManager2>("session manager of the " + device),
      deviceName(device),
      reports(reportThread) {}

FakeSession& FakeSessionManager::AddSession(DWORD processId, float volume, bool muted,
                                            AudioSessionState state) {
    return Add(processId, false, volume, muted, state);
}

FakeSession& FakeSessionManager::AddSystemSoundsSession() {
    return Add(0, true, 1.0f, false, AudioSessionStateActive);
}

// Names count from 1 in the order of adding: the first session, for process 42, becomes "session 1
// (process 42) of the ...". Sessions are never taken out of the list, so a number is not used
// twice.
FakeSession& FakeSessionManager::Add(DWORD processId, bool systemSounds, float volume, bool muted,
                                     AudioSessionState state) {
    FakeSession* session = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        const std::string sessionName =
            "session " + std::to_string(sessions.size() + 1) + " (" +
            (systemSounds ? std::string("system sounds") : "process " + std::to_string(processId)) +
            ") of the " + deviceName;
        sessions.push_back(std::make_unique<FakeSession>(sessionName, processId, systemSounds,
                                                         state, volume, muted, reports));
        // The list holds pointers, so this address stays good when the vector grows; enumerators
        // and queued reports depend on that.
        session = sessions.back().get();
    }
    ReportCreated(*session);
    return *session;
}

// Each client that hears gets a control of its own, which the platform holds during the call.
void FakeSessionManager::ReportCreated(FakeSession& session) {
    // The clients are read when the report runs, not when it is posted: one that unregisters in
    // between is not told, and one that registers in between may be.
    reports.Post([this, &session] {
        std::vector<IAudioSessionNotification*> receivers;
        {
            std::lock_guard<std::mutex> hold(lock);
            for (const Client& registered : clients) {
                if (registered.hears) {
                    // This extra reference keeps the client alive through its call even if it is
                    // unregistered meanwhile. Working from a copy also lets the client call the
                    // manager from the callback without blocking on the mutex.
                    registered.client->AddRef();
                    receivers.push_back(registered.client);
                }
            }
        }
        for (IAudioSessionNotification* client : receivers) {
            FakeSessionControl* const control = session.HandOutControl();
            {
                InsideCallback inside(CallbackKind::Session);
                client->OnSessionCreated(control);
            }
            // Released after the callback's scope has closed. If the client kept no reference,
            // this gives back the last outside one, which SessionObject would record as a breach
            // inside a callback.
            control->Release();
            client->Release();
        }
    });
}

std::size_t FakeSessionManager::ClientCount() const {
    std::lock_guard<std::mutex> hold(lock);
    return clients.size();
}

std::size_t FakeSessionManager::HearingClientCount() const {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<std::size_t>(std::count_if(
        clients.begin(), clients.end(), [](const Client& registered) { return registered.hears; }));
}

bool FakeSessionManager::Listed() const {
    std::lock_guard<std::mutex> hold(lock);
    return listed;
}

// Reports still queued or running hold references of their own, so the report thread should be
// idle before this is called.
void FakeSessionManager::CheckEverythingGivenBack() const {
    CheckEqual(OutsideReferences(), 0, "references still held on the " + Name());
    std::lock_guard<std::mutex> hold(lock);
    CheckEqual(clients.size(), 0u, "session notification clients left on the " + Name());
    CheckEqual(duckClients.size(), 0u, "ducking notifications left on the " + Name());
    long enumeratorReferences = 0;
    for (const auto& enumerator : enumerators) {
        enumeratorReferences += enumerator->OutsideReferences();
    }
    CheckEqual(enumeratorReferences, 0,
               "references still held on the " + std::to_string(enumerators.size()) +
                   " session enumerators of the " + deviceName);
    for (const auto& session : sessions) {
        CheckEqual(session->ControlReferences(), 0,
                   "references still held on the " + std::to_string(session->ControlCount()) +
                       " controls of the " + session->Name());
        CheckEqual(session->EventCount(), 0u, "session events left on the " + session->Name());
    }
}

HRESULT FakeSessionManager::QueryInterface(REFIID iid, void** object) {
    // The base interface has an id of its own, answered here on the same object and count; other
    // ids, and a null `object`, go on to the base class.
    if (object != nullptr && iid == __uuidof(IAudioSessionManager)) {
        *object = static_cast<IAudioSessionManager*>(this);
        AddRef();
        return S_OK;
    }
    return SessionObject<IAudioSessionManager2>::QueryInterface(iid, object);
}

HRESULT FakeSessionManager::GetAudioSessionControl(LPCGUID, DWORD, IAudioSessionControl** session) {
    if (session != nullptr) {
        *session = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT FakeSessionManager::GetSimpleAudioVolume(LPCGUID, DWORD, ISimpleAudioVolume** volume) {
    if (volume != nullptr) {
        *volume = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT FakeSessionManager::GetSessionEnumerator(IAudioSessionEnumerator** found) {
    if (found == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> hold(lock);
    // Set even when no session is listed, and never cleared.
    listed = true;
    std::vector<FakeSession*> listedNow;
    for (const auto& session : sessions) {
        if (session->Listed()) {
            listedNow.push_back(session.get());
        }
    }
    enumerators.push_back(std::make_unique<FakeSessionEnumerator>(
        "session enumerator " + std::to_string(enumerators.size() + 1) + " of the " + deviceName,
        std::move(listedNow)));
    // The caller's reference comes from QueryInterface, while the vector keeps the enumerator
    // itself for the final count.
    return enumerators.back()->QueryInterface(__uuidof(IAudioSessionEnumerator),
                                              reinterpret_cast<void**>(found));
}

HRESULT FakeSessionManager::RegisterSessionNotification(IAudioSessionNotification* client) {
    if (InsideSessionCallback()) {
        RecordBreach("RegisterSessionNotification on the " + Name() + " inside a session callback");
    }
    if (client == nullptr) {
        return E_POINTER;
    }
    const bool inMultithreadedApartment = InMultithreadedApartment();
    client->AddRef();
    std::lock_guard<std::mutex> hold(lock);
    // Decided once, at registration: listing the sessions afterwards does not make this client
    // hear. A client registered twice has two entries, each with its own reference and its own
    // answer here.
    const bool hears = inMultithreadedApartment && listed;
    if (!hears) {
        // Not a breach (the platform accepts it), but the reason why no new session will be heard.
        Note("a session notification client registered on the " + Name() + " will hear nothing: " +
             (inMultithreadedApartment ? "no enumerator was asked for before"
                                       : "its thread is not in the multithreaded apartment"));
    }
    clients.push_back({client, hears});
    return S_OK;
}

HRESULT FakeSessionManager::UnregisterSessionNotification(IAudioSessionNotification* client) {
    if (InsideSessionCallback()) {
        RecordBreach("UnregisterSessionNotification on the " + Name() +
                     " inside a session callback");
    }
    if (client == nullptr) {
        return E_POINTER;
    }
    std::unique_lock<std::mutex> hold(lock);
    const auto found =
        std::find_if(clients.begin(), clients.end(),
                     [client](const Client& registered) { return registered.client == client; });
    if (found == clients.end()) {
        return E_INVALIDARG;
    }
    // Takes out one entry only, so a client registered twice needs two calls.
    clients.erase(found);
    // Unlocked first, because this Release may destroy the client, and a destructor that called
    // the manager would deadlock on the mutex.
    hold.unlock();
    client->Release();
    return S_OK;
}

HRESULT FakeSessionManager::RegisterDuckNotification(LPCWSTR,
                                                     IAudioVolumeDuckNotification* client) {
    if (client == nullptr) {
        return E_POINTER;
    }
    client->AddRef();
    std::lock_guard<std::mutex> hold(lock);
    duckClients.push_back(client);
    return S_OK;
}

HRESULT FakeSessionManager::UnregisterDuckNotification(IAudioVolumeDuckNotification* client) {
    std::unique_lock<std::mutex> hold(lock);
    const auto found = std::find(duckClients.begin(), duckClients.end(), client);
    // A null client ends here too, since registration never lets one into the list.
    if (found == duckClients.end()) {
        return E_INVALIDARG;
    }
    duckClients.erase(found);
    hold.unlock();
    client->Release();
    return S_OK;
}

}  // namespace e2e
