#include "controller/VolumeControl.h"

#include <new>
#include <utility>

#include "controller/LevelConversion.h"
#include "errors/create_object_failed.h"
#include "platform/ComInitialization.h"
#include "platform/ModuleReference.h"
#include "platform/SrwLockGuard.h"

namespace ardune {

using platform::ComPtr;
using platform::ExclusiveLock;
using platform::SharedLock;

const GUID VolumeEventContext = {
    0xD45AE01B, 0x1E5F, 0x409B, {0xAF, 0x09, 0xBF, 0x27, 0x3E, 0xCF, 0x11, 0x0D}};

namespace {

// How long the host's half of a default-device change waits for the platform's half.
constexpr DWORD kHandOffTimeoutMs = 3000;

[[noreturn]] void RaiseCreateObjectFailed() {
    throw create_object_failed<unsigned long>(__FILE__, __LINE__, "IMMDeviceEnumerator");
}

}  // namespace

// --- Construction and teardown ------------------------------------------------------------------

VolumeControl::VolumeControl(const NotifyTarget* target) {
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMMDeviceEnumerator, enumerator.ReceiveVoid()))) {
        RaiseCreateObjectFailed();
    }
    RegisterDeviceNotify();
    // From here the platform may report device changes. The lock cannot be taken before the
    // registration, which may wait for a report that is being delivered and needs the lock; a
    // report that slips in between finds a controller without device, and the device taken
    // below is the default it reported.
    ExclusiveLock change(changeLock);
    CreateVolumeNotify();
    TakeDefaultEndpoint();
    // Still under the lock, so that no report after construction finds the target missing.
    if (target != nullptr) {
        ApplyNotifyTarget(*target);
    }
}

void VolumeControl::TakeDefaultEndpoint() {
    if (!AcquireDefaultDevice()) {
        return;
    }
    if (ActivateEndpointVolume()) {
        SetReady(1);
    } else {
        ReleaseDevice();
    }
}

VolumeControl::~VolumeControl() {
    // The callback objects are unregistered first, with no lock held, because unregistering may
    // wait for reports that are running in this controller right now.
    bool clientStillRegistered = false;
    if (enumerator && deviceNotify) {
        const auto bracket = enumerator;
        clientStillRegistered =
            FAILED(bracket->UnregisterEndpointNotificationCallback(deviceNotify.Get())) &&
            deviceNotifyRegistered;
    }
    // Unregistering does not wait for every report already under way, so the client is also cut
    // off from this controller, which waits for those reports to return.
    if (deviceNotify) {
        deviceNotify->DetachOwner();
        // The enumerator holds no reference on its clients, so one that it refused to let go of
        // may still be called: it is left alive, detached, instead of being freed under those
        // calls.
        if (clientStillRegistered) {
            deviceNotify.Abandon();
            platform::KeepOwnModuleForGood();
        }
        deviceNotify.Reset();
    }
    if (defaultChangeEvent != nullptr) {
        CloseHandle(std::exchange(defaultChangeEvent, nullptr));
    }
    // The registrations go first: a platform that fails to unregister the callback, and so keeps
    // calling it, finds nobody to post to. None outlives the controller.
    if (volumeNotify) {
        volumeNotify->TakeRegistrations();
    }
    if (std::exchange(volumeCallbackRegistered, 0) != 0 && endpointVolume) {
        endpointVolume->UnregisterControlChangeNotify(volumeNotify.Get());
    }
    // Then the references, the callback's before the objects it was registered with.
    volumeNotify.Reset();
    endpointVolume.Reset();
    device.Reset();
    enumerator.Reset();
}

int VolumeControl::RegisterDeviceNotify() {
    if (!enumerator) {
        return 0;
    }
    try {
        deviceNotify = ComPtr<AudioDeviceNotify>::Share(new AudioDeviceNotify(this));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A client whose registration failed stays held: teardown treats it like a registered one.
    const auto bracket = enumerator;
    deviceNotifyRegistered =
        SUCCEEDED(bracket->RegisterEndpointNotificationCallback(deviceNotify.Get()));
    return deviceNotifyRegistered ? 1 : 0;
}

int VolumeControl::CreateVolumeNotify() {
    ComPtr<VolumeNotify> created;
    try {
        created = ComPtr<VolumeNotify>::Share(new VolumeNotify());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ExclusiveLock hold(fieldLock);
    std::swap(volumeNotify, created);
    return 1;
}

int VolumeControl::AcquireDefaultDevice() {
    if (!enumerator) {
        return 0;
    }
    ComPtr<IMMDevice> taken;
    HRESULT result;
    {
        const auto bracket = enumerator;
        result = bracket->GetDefaultAudioEndpoint(eRender, eMultimedia, taken.Receive());
    }
    if (FAILED(result)) {
        return 0;
    }
    ExclusiveLock hold(fieldLock);
    std::swap(device, taken);
    return 1;
}

int VolumeControl::ActivateEndpointVolume() {
    ComPtr<IMMDevice> bracket;
    ComPtr<VolumeNotify> callback;
    {
        SharedLock hold(fieldLock);
        bracket = device;
        callback = volumeNotify;
    }
    if (!bracket) {
        return 0;
    }
    EndpointVolumePtr activated;
    const HRESULT result = bracket->Activate(IID_IAudioEndpointVolume, CLSCTX_INPROC_SERVER,
                                             nullptr, activated.ReceiveVoid());
    bracket.Reset();
    if (FAILED(result)) {
        return 0;
    }
    // A callback that cannot be registered leaves the control usable, only silent.
    const int registered =
        callback && SUCCEEDED(activated->RegisterControlChangeNotify(callback.Get())) ? 1 : 0;
    ExclusiveLock hold(fieldLock);
    std::swap(endpointVolume, activated);
    volumeCallbackRegistered = registered;
    return 1;
}

// --- Notification target and state --------------------------------------------------------------

int VolumeControl::SetNotifyTarget(const NotifyTarget* target) {
    if (target != nullptr) {
        ExclusiveLock change(changeLock);
        ApplyNotifyTarget(*target);
    }
    return 1;
}

void VolumeControl::ApplyNotifyTarget(const NotifyTarget& target) {
    targetWindow = target.targetWindow;
    defaultChangeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Without the hand-off event no change could be completed, so none is announced.
    if (defaultChangeEvent != nullptr) {
        defaultDeviceMessage = target.defaultDeviceMessage;
    }
}

int VolumeControl::IsReady() {
    SharedLock hold(fieldLock);
    return ready;
}

int VolumeControl::HandleDeviceRemoved() {
    return 1;
}

void VolumeControl::SetReady(int value) {
    ExclusiveLock hold(fieldLock);
    // Ready only ever means that a volume control is there to be used.
    ready = value != 0 && endpointVolume ? 1 : 0;
}

// --- Device changes -----------------------------------------------------------------------------

HRESULT VolumeControl::HandleDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR deviceId) {
    HANDLE event = nullptr;
    HWND window = nullptr;
    UINT message = 0;
    {
        ExclusiveLock change(changeLock);
        event = defaultChangeEvent;
        window = targetWindow;
        ResetEvent(event);
        if (flow == eRender && role == eMultimedia) {
            SetReady(0);
            ReleaseDevice();
            // The volume control of the old device stays, its callback still registered, until
            // the host completes the change or a rebuild replaces it.
            TakeDeviceNamed(deviceId);
            message = defaultDeviceMessage;
        }
    }
    // Posted, never sent, and with no lock of the controller held: the platform's thread does not
    // wait for the host.
    if (message != 0) {
        PostMessageW(window, message, 0, 0);
    }
    SetEvent(event);
    return S_OK;
}

void VolumeControl::TakeDeviceNamed(LPCWSTR deviceId) {
    ComPtr<IMMDevice> taken;
    HRESULT result;
    {
        const auto bracket = enumerator;
        result = bracket->GetDevice(deviceId, taken.Receive());
    }
    if (SUCCEEDED(result)) {
        ExclusiveLock hold(fieldLock);
        std::swap(device, taken);
    }
}

int VolumeControl::CompleteDefaultDeviceChange() {
    if (handOffAbandoned.load()) {
        return 0;
    }
    // The event is made during the initialisation, before any export can reach the controller,
    // and waited for with no lock of the controller held: the report that signals it needs them.
    if (WaitForSingleObject(defaultChangeEvent, kHandOffTimeoutMs) != WAIT_OBJECT_0) {
        return 0;
    }
    if (handOffAbandoned.load()) {
        // Woken by the teardown: pass the wake-up on to the next completion that is waiting.
        SetEvent(defaultChangeEvent);
        return 0;
    }
    ExclusiveLock change(changeLock);
    ReleaseEndpointVolume();
    if (ActivateEndpointVolume()) {
        SetReady(1);
    }
    return 1;
}

void VolumeControl::AbandonHandOff() {
    handOffAbandoned.store(true);
    if (defaultChangeEvent != nullptr) {
        SetEvent(defaultChangeEvent);
    }
}

int VolumeControl::Reinitialize() {
    ExclusiveLock change(changeLock);
    SetReady(0);
    const platform::ComInitialization com;
    ReleaseEndpointVolume();
    ReleaseDevice();
    // The enumerator is never given up before teardown: the device client is registered with it,
    // and the platform's thread, where this runs, must not unregister that client.
    if (!enumerator) {
        return 0;
    }
    if (!AcquireDefaultDevice()) {
        throw create_object_failed<unsigned long>(__FILE__, __LINE__, "IMMDevice");
    }
    if (!ActivateEndpointVolume()) {
        ReleaseDevice();
        throw create_object_failed<unsigned long>(__FILE__, __LINE__, "IAudioEndpointVolume");
    }
    if (!RecreateVolumeNotify()) {
        ReleaseDevice();
        ReleaseEndpointVolume();
        return 1;
    }
    SetReady(1);
    return 1;
}

// Runs under changeLock, so endpointVolume stays as it is throughout.
int VolumeControl::RecreateVolumeNotify() {
    // The fresh callback is made before the old one is given up: without memory for it, the old
    // callback keeps the registrations.
    ComPtr<VolumeNotify> fresh;
    try {
        fresh = ComPtr<VolumeNotify>::Share(new VolumeNotify());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ComPtr<VolumeNotify> old;
    ComPtr<VolumeNotify> replaced = fresh;
    EndpointVolumePtr control;
    int wasRegistered = 0;
    {
        // The entries move to the fresh callback, none copied: a registration change made
        // meanwhile waits for the move, and the old callback, which the platform may still call
        // until it is unregistered, has nobody left to post to.
        ExclusiveLock moving(registrationLock);
        {
            SharedLock hold(fieldLock);
            old = volumeNotify;
        }
        if (!old) {
            return 0;
        }
        VolumeNotify::RegistrationList moved = old->TakeRegistrations();
        fresh->AppendRegistrations(moved);
        ExclusiveLock hold(fieldLock);
        std::swap(volumeNotify, replaced);
        wasRegistered = std::exchange(volumeCallbackRegistered, 0);
        control = endpointVolume;
    }
    if (wasRegistered != 0 && control) {
        control->UnregisterControlChangeNotify(old.Get());
    }
    old.Reset();
    if (control && SUCCEEDED(control->RegisterControlChangeNotify(fresh.Get()))) {
        ExclusiveLock hold(fieldLock);
        volumeCallbackRegistered = 1;
    }
    return 1;
}

void VolumeControl::ReleaseEndpointVolume() {
    EndpointVolumePtr control;
    ComPtr<VolumeNotify> callback;
    int wasRegistered = 0;
    {
        ExclusiveLock hold(fieldLock);
        ready = 0;
        wasRegistered = std::exchange(volumeCallbackRegistered, 0);
        callback = volumeNotify;
        control = std::move(endpointVolume);
    }
    // Outside the field lock: unregistering may wait for a notification that is being posted.
    // Volume operations still running on the old control hold references of their own.
    if (wasRegistered != 0 && control && callback) {
        control->UnregisterControlChangeNotify(callback.Get());
    }
}

void VolumeControl::ReleaseDevice() {
    ComPtr<IMMDevice> released;
    ExclusiveLock hold(fieldLock);
    released = std::move(device);
}

// --- Volume operations --------------------------------------------------------------------------

VolumeControl::EndpointVolumePtr VolumeControl::CurrentVolumeControl() {
    SharedLock hold(fieldLock);
    if (ready == 0) {
        return {};
    }
    return endpointVolume;
}

ComPtr<VolumeNotify> VolumeControl::CurrentVolumeNotify() {
    SharedLock hold(fieldLock);
    return volumeNotify;
}

int VolumeControl::GetMuteState(BOOL* mute) {
    if (mute == nullptr) {
        return 0;
    }
    const EndpointVolumePtr volume = CurrentVolumeControl();
    BOOL state = FALSE;
    if (!volume || FAILED(volume->GetMute(&state))) {
        return 0;
    }
    *mute = state;
    return 1;
}

int VolumeControl::SetMuteState(BOOL mute) {
    const EndpointVolumePtr volume = CurrentVolumeControl();
    return volume && SUCCEEDED(volume->SetMute(mute, nullptr)) ? 1 : 0;
}

int VolumeControl::GetVolumeLevel(UINT* level) {
    if (level == nullptr) {
        return 0;
    }
    const EndpointVolumePtr volume = CurrentVolumeControl();
    float scalar = 0.0f;
    if (!volume || FAILED(volume->GetMasterVolumeLevelScalar(&scalar))) {
        return 0;
    }
    *level = ScalarToPercentage(scalar);
    return 1;
}

int VolumeControl::SetVolumeLevel(UINT level) {
    const EndpointVolumePtr volume = CurrentVolumeControl();
    return volume && SUCCEEDED(volume->SetMasterVolumeLevelScalar(PercentageToScalar(level),
                                                                  &VolumeEventContext))
               ? 1
               : 0;
}

int VolumeControl::VolumeLevelStepUp() {
    const EndpointVolumePtr volume = CurrentVolumeControl();
    return volume && SUCCEEDED(volume->VolumeStepUp(nullptr)) ? 1 : 0;
}

int VolumeControl::VolumeLevelStepDown() {
    const EndpointVolumePtr volume = CurrentVolumeControl();
    return volume && SUCCEEDED(volume->VolumeStepDown(nullptr)) ? 1 : 0;
}

// --- Window registrations -----------------------------------------------------------------------

int VolumeControl::AddRegistration(HWND window, UINT messageId) {
    SharedLock moving(registrationLock);
    const ComPtr<VolumeNotify> callback = CurrentVolumeNotify();
    if (!callback) {
        return 0;
    }
    try {
        callback->AddRegistration(window, messageId);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int VolumeControl::RemoveRegistrations(HWND window, UINT messageId) {
    SharedLock moving(registrationLock);
    const ComPtr<VolumeNotify> callback = CurrentVolumeNotify();
    if (!callback) {
        return 0;
    }
    callback->RemoveRegistrations(window, messageId);
    return 1;
}

}  // namespace ardune
