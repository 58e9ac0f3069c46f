// A device's volume control: level, mute and steps, and the callbacks registered for changes.
// Every change, whoever made it, is reported to every callback on the report thread.
#pragma once

#include <windows.h>

#include <endpointvolume.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "CountedObject.h"
#include "ReportThread.h"

namespace e2e {

class FakeEndpointVolume : public CountedObject<IAudioEndpointVolume> {
  public:
    static constexpr UINT kStepCount = 50;

    FakeEndpointVolume(std::string objectName, ReportThread& reportThread);

    // A change made by another program.
    void ChangeFromOutside(float scalar, bool muted);
    float Scalar() const;
    bool Muted() const;
    std::size_t CallbackCount() const;
    // The word that the device answers to GetMute and puts in its reports while muted: TRUE, or
    // another non-zero value as some drivers give.
    void AnswerMutedAs(WINBOOL word);
    // The word that the last SetMute was given, as it arrived.
    WINBOOL LastMuteArgument() const;
    // From now on, an unregistered callback keeps the reference that the control held on it, as
    // a platform may while a delivery to it is still in flight; ReleaseKeptCallbacks gives those
    // back later, on the report thread.
    void KeepUnregisteredCallbacks();
    void ReleaseKeptCallbacks();
    std::size_t KeptCallbackCount() const;

    HRESULT STDMETHODCALLTYPE
    RegisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) override;
    HRESULT STDMETHODCALLTYPE
    UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) override;
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(FLOAT, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(FLOAT level, LPCGUID context) override;
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(FLOAT* level) override;
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, FLOAT, LPCGUID) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT, FLOAT, LPCGUID) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT, FLOAT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetMute(WINBOOL mute, LPCGUID context) override;
    HRESULT STDMETHODCALLTYPE GetMute(WINBOOL* mute) override;
    HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT* step, UINT* stepCount) override;
    HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID context) override;
    HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID context) override;
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolumeRange(FLOAT*, FLOAT*, FLOAT*) override { return E_NOTIMPL; }

  private:
    // Changes the state under the lock, and reports it when anything changed; S_FALSE when not.
    HRESULT Change(float scalar, bool muted);
    void Report(float scalar, bool muted);
    WINBOOL MuteWord(bool isMuted) const;

    ReportThread& reports;
    // Guards the callbacks, and makes each change whole; the state itself is read without it, so
    // that hosts reading the level without a pause do not hold up a registration meanwhile.
    mutable std::mutex lock;
    std::atomic<float> scalar{0.5f};
    std::atomic<bool> muted{false};
    std::atomic<WINBOOL> mutedWord{TRUE};
    WINBOOL lastMuteArgument = FALSE;
    std::vector<IAudioEndpointVolumeCallback*> callbacks;  // each holds a reference
    bool keepUnregistered = false;
    std::vector<IAudioEndpointVolumeCallback*> kept;  // each holds a reference
};

}  // namespace e2e
