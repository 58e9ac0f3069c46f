/*
 * Receives the platform's audio session callbacks and passes on to the owner only volume or mute
 * changes, session ends and new sessions; the rest just return S_OK. Each method holds a
 * RunningCall for its whole scope. Those that report load the owner once, so a DetachOwner after
 * the test cannot make the pointer null, but the owner must outlive a report already past that
 * load.
 */
#include "notify/SessionEvents.h"

namespace ardune {

HRESULT STDMETHODCALLTYPE SessionEvents::OnDisplayNameChanged(LPCWSTR, LPCGUID) {
    const RunningCall running(*this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SessionEvents::OnIconPathChanged(LPCWSTR, LPCGUID) {
    const RunningCall running(*this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SessionEvents::OnSimpleVolumeChanged(float newVolume, BOOL newMute,
                                                               LPCGUID) {
    const RunningCall running(*this);
    // Stored before the report, since the owner is handed only this object and reads the new state
    // from it.
    Note(newVolume, newMute);
    if (SessionReports* reportsTo = owner.load()) {
        reportsTo->SessionVolumeChanged(*this);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SessionEvents::OnChannelVolumeChanged(DWORD, float[], DWORD, LPCGUID) {
    const RunningCall running(*this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SessionEvents::OnGroupingParamChanged(LPCGUID, LPCGUID) {
    const RunningCall running(*this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SessionEvents::OnStateChanged(AudioSessionState newState) {
    const RunningCall running(*this);
    if (newState != AudioSessionStateExpired) {
        return S_OK;
    }
    ended.store(true);
    if (SessionReports* reportsTo = owner.load()) {
        reportsTo->SessionEnded();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SessionEvents::OnSessionDisconnected(AudioSessionDisconnectReason) {
    const RunningCall running(*this);
    // SessionEnded names no session, so this flag is what tells the owner which one ended; it has
    // to be set before the report.
    ended.store(true);
    if (SessionReports* reportsTo = owner.load()) {
        reportsTo->SessionEnded();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SessionCreatedNotify::OnSessionCreated(IAudioSessionControl* newSession) {
    const RunningCall running(*this);
    if (newSession == nullptr) {
        return S_OK;
    }
    if (SessionReports* reportsTo = owner.load()) {
        reportsTo->SessionCreated(*newSession);
    }
    return S_OK;
}

}  // namespace ardune
