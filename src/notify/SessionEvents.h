// The callback objects of the audio sessions that the library follows.
//
// SessionEvents: registered with one session. It keeps that session's process id and its latest
// level and mute state, which the platform reports, and hands each report to its owner:
// a volume change to be posted, an expiry or a disconnection to be taken out of the list.
// SessionCreatedNotify: registered with the session manager; it hands each new session to its
// owner. Neither registers, unregisters or gives up anything inside a callback: the owner does
// that later, on a thread of the pool.
#pragma once

#include <atomic>

#include "notify/COMBasicRoutineImpl.h"
#include "platform/Platform.h"

namespace ardune {

class SessionEvents;

// What the session callbacks hand on; the applications' owner implements it.
class SessionReports {
  public:
    // A session's level or mute changed; its events object holds the new state.
    virtual void SessionVolumeChanged(const SessionEvents& session) = 0;
    // A session expired or was disconnected.
    virtual void SessionEnded() = 0;
    // The platform made a session; the owner takes a reference of its own and follows it later.
    virtual void SessionCreated(IAudioSessionControl& session) = 0;

  protected:
    SessionReports() = default;
    ~SessionReports() = default;
    SessionReports(const SessionReports&) = default;
    SessionReports& operator=(const SessionReports&) = default;
};

class SessionEvents : public COMBasicRoutineImpl<IAudioSessionEvents> {
  public:
    SessionEvents(SessionReports* reportsTo, DWORD processId, float level, BOOL mute)
        : owner(reportsTo), process(processId), latestLevel(level), latestMute(mute != FALSE) {}
    ~SessionEvents() override = default;

    HRESULT STDMETHODCALLTYPE OnDisplayNameChanged(LPCWSTR, LPCGUID) override;
    HRESULT STDMETHODCALLTYPE OnIconPathChanged(LPCWSTR, LPCGUID) override;
    HRESULT STDMETHODCALLTYPE OnSimpleVolumeChanged(float newVolume, BOOL newMute,
                                                    LPCGUID eventContext) override;
    HRESULT STDMETHODCALLTYPE OnChannelVolumeChanged(DWORD, float[], DWORD, LPCGUID) override;
    HRESULT STDMETHODCALLTYPE OnGroupingParamChanged(LPCGUID, LPCGUID) override;
    HRESULT STDMETHODCALLTYPE OnStateChanged(AudioSessionState newState) override;
    HRESULT STDMETHODCALLTYPE
    OnSessionDisconnected(AudioSessionDisconnectReason disconnectReason) override;

    DWORD ProcessId() const { return process; }
    float Level() const { return latestLevel.load(); }
    bool Muted() const { return latestMute.load(); }
    // Whether the session expired or was disconnected.
    bool Ended() const { return ended.load(); }
    // Notes a state that the library itself read.
    void Note(float level, BOOL mute) {
        latestLevel.store(level);
        latestMute.store(mute != FALSE);
    }

    // No report that starts later reaches the owner.
    void DetachOwner() { owner.store(nullptr); }

  private:
    std::atomic<SessionReports*> owner;
    const DWORD process;
    std::atomic<float> latestLevel;
    std::atomic<bool> latestMute;
    std::atomic<bool> ended{false};
};

class SessionCreatedNotify : public COMBasicRoutineImpl<IAudioSessionNotification> {
  public:
    explicit SessionCreatedNotify(SessionReports* reportsTo) : owner(reportsTo) {}
    ~SessionCreatedNotify() override = default;

    HRESULT STDMETHODCALLTYPE OnSessionCreated(IAudioSessionControl* newSession) override;

    void DetachOwner() { owner.store(nullptr); }

  private:
    std::atomic<SessionReports*> owner;
};

}  // namespace ardune
