/*
 * Keeps one device's level and mute state and tells registered callbacks when either changes.
 * Setters, steps and changes from outside all pass through Change, which stores the new pair and
 * posts a report; Report then calls the callbacks from the report thread, not from within the
 * setter. The lock guards the callback lists and the storing of a change, and is never held while
 * a callback's own code runs. A scenario can also hold back the Release that unregistering owes,
 * until ReleaseKeptCallbacks.
 */
#include "FakeEndpointVolume.h"

#include <algorithm>
#include <cmath>

#include "CallbackRules.h"

namespace e2e {

FakeEndpointVolume::FakeEndpointVolume(std::string objectName, ReportThread& reportThread)
    : CountedObject<IAudioEndpointVolume>(std::move(objectName)), reports(reportThread) {}

void FakeEndpointVolume::ChangeFromOutside(float newScalar, bool newMuted) {
    Change(newScalar, newMuted);
}

float FakeEndpointVolume::Scalar() const {
    return scalar.load();
}

bool FakeEndpointVolume::Muted() const {
    return muted.load();
}

std::size_t FakeEndpointVolume::CallbackCount() const {
    std::lock_guard<std::mutex> hold(lock);
    return callbacks.size();
}

void FakeEndpointVolume::AnswerMutedAs(WINBOOL word) {
    mutedWord.store(word);
}

WINBOOL FakeEndpointVolume::LastMuteArgument() const {
    std::lock_guard<std::mutex> hold(lock);
    return lastMuteArgument;
}

void FakeEndpointVolume::KeepUnregisteredCallbacks() {
    std::lock_guard<std::mutex> hold(lock);
    keepUnregistered = true;
}

// Empties the list under the lock but leaves the releases to the report thread, so that a
// callback's destruction runs neither under the lock nor inside the caller. Later unregistrations
// release at once again.
void FakeEndpointVolume::ReleaseKeptCallbacks() {
    std::vector<IAudioEndpointVolumeCallback*> taken;
    {
        std::lock_guard<std::mutex> hold(lock);
        keepUnregistered = false;
        taken.swap(kept);
    }
    reports.Post([taken] {
        for (IAudioEndpointVolumeCallback* callback : taken) {
            callback->Release();
        }
    });
}

std::size_t FakeEndpointVolume::KeptCallbackCount() const {
    std::lock_guard<std::mutex> hold(lock);
    return kept.size();
}

// Lets a scenario choose which word stands for true: after AnswerMutedAs(5), a muted control
// answers 5 and an unmuted one still FALSE.
WINBOOL FakeEndpointVolume::MuteWord(bool isMuted) const {
    return isMuted ? mutedWord.load() : FALSE;
}

// Setting what is already set gives S_FALSE and no report. SetMute passes that result on, while
// the level setters drop it and return S_OK.
HRESULT FakeEndpointVolume::Change(float newScalar, bool newMuted) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (newScalar == scalar.load() && newMuted == muted.load()) {
            return S_FALSE;
        }
        scalar.store(newScalar);
        muted.store(newMuted);
    }
    // The values travel with the report, so each one tells its own change even if another has
    // followed by the time it is delivered.
    reports.Post([this, newScalar, newMuted] { Report(newScalar, newMuted); });
    return S_OK;
}

// Calls each callback with no lock held, as a callback may well call back into this object.
void FakeEndpointVolume::Report(float reportedScalar, bool reportedMuted) {
    std::vector<IAudioEndpointVolumeCallback*> receivers;
    {
        std::lock_guard<std::mutex> hold(lock);
        receivers = callbacks;
        // These references keep a callback alive if it is unregistered while the report runs; it
        // may then still get this one call.
        for (IAudioEndpointVolumeCallback* callback : receivers) {
            callback->AddRef();
        }
    }
    AUDIO_VOLUME_NOTIFICATION_DATA data{};
    data.bMuted = MuteWord(reportedMuted);
    data.fMasterVolume = reportedScalar;
    data.nChannels = 1;
    data.afChannelVolumes[0] = reportedScalar;
    for (IAudioEndpointVolumeCallback* callback : receivers) {
        {
            // The mark ends before the Release below, so what a callback's destruction releases is
            // not taken for a breach inside a callback.
            InsideCallback inside(CallbackKind::Volume);
            callback->OnNotify(&data);
        }
        callback->Release();
    }
}

HRESULT FakeEndpointVolume::RegisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) {
    if (callback == nullptr) {
        return E_POINTER;
    }
    // The list owns this reference. A callback registered twice is listed and called twice, and
    // each unregistration removes one entry.
    callback->AddRef();
    std::lock_guard<std::mutex> hold(lock);
    callbacks.push_back(callback);
    return S_OK;
}

HRESULT FakeEndpointVolume::UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) {
    std::unique_lock<std::mutex> hold(lock);
    const auto found = std::find(callbacks.begin(), callbacks.end(), callback);
    if (found == callbacks.end()) {
        return E_INVALIDARG;
    }
    callbacks.erase(found);
    if (keepUnregistered) {
        // The list's reference moves to the kept ones instead of being released.
        kept.push_back(callback);
        return S_OK;
    }
    // Unlocked first, because this may be the last Release and run the callback's destructor.
    hold.unlock();
    callback->Release();
    return S_OK;
}

HRESULT FakeEndpointVolume::GetChannelCount(UINT* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = 1;
    return S_OK;
}

HRESULT FakeEndpointVolume::SetMasterVolumeLevelScalar(FLOAT level, LPCGUID) {
    if (level < 0.0f || level > 1.0f) {
        return E_INVALIDARG;
    }
    Change(level, Muted());
    return S_OK;
}

HRESULT FakeEndpointVolume::GetMasterVolumeLevelScalar(FLOAT* level) {
    if (level == nullptr) {
        return E_POINTER;
    }
    *level = Scalar();
    return S_OK;
}

HRESULT FakeEndpointVolume::SetMute(WINBOOL mute, LPCGUID) {
    {
        // Records the word as it was passed, before it is reduced to a bool. The scope ends here
        // because Change takes the same lock, which cannot be taken twice by one thread.
        std::lock_guard<std::mutex> hold(lock);
        lastMuteArgument = mute;
    }
    return Change(Scalar(), mute != FALSE);
}

HRESULT FakeEndpointVolume::GetMute(WINBOOL* mute) {
    if (mute == nullptr) {
        return E_POINTER;
    }
    *mute = MuteWord(Muted());
    return S_OK;
}

// Steps run from 0 to kStepCount - 1, rounded to the nearest: with 11 steps, a level of 0.52 would
// give 5.2 and so step 5.
HRESULT FakeEndpointVolume::GetVolumeStepInfo(UINT* step, UINT* stepCount) {
    if (step == nullptr || stepCount == nullptr) {
        return E_POINTER;
    }
    *step = static_cast<UINT>(std::lround(Scalar() * (kStepCount - 1)));
    *stepCount = kStepCount;
    return S_OK;
}

HRESULT FakeEndpointVolume::VolumeStepUp(LPCGUID) {
    const float step = 1.0f / (kStepCount - 1);
    // Clamped to full level; a step up from 1.0 changes nothing, so it makes no report yet still
    // returns S_OK. VolumeStepDown does the same at 0.
    Change(std::min(1.0f, Scalar() + step), Muted());
    return S_OK;
}

HRESULT FakeEndpointVolume::VolumeStepDown(LPCGUID) {
    const float step = 1.0f / (kStepCount - 1);
    Change(std::max(0.0f, Scalar() - step), Muted());
    return S_OK;
}

}  // namespace e2e
