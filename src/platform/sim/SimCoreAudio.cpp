// The simulated device enumerator, devices and endpoint volume controls. Every object handed out
// is new, starts with one reference and stays in memory until Reset.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/DeviceProperties.h"
#include "platform/sim/SimState.h"

namespace sim::detail {

// The count is raised even when the object was already released, so such an AddRef is recorded but
// still brings the count from 0 back to 1. A later Release then reaches zero again and runs
// LastReferenceGone once more.
ULONG SimObject::AddReference() {
    EnterCall(addRefCall_);
    const long before = references_.fetch_add(1);
    if (before == 0) {
        RecordViolation(std::string("AddRef on released ") + interfaceName_);
    }
    // Built from the value before the addition, so that the answer belongs to this call even when
    // another thread changes the count in between.
    return static_cast<ULONG>(before + 1);
}

// The Release path for calls through the interface: it enters a simulated call and has
// DropReference check for a last Release inside a notification. ReleasePlatformReference skips
// both.
ULONG SimObject::ReleaseReference() {
    EnterCall(releaseCall_);
    return DropReference(true);
}

void SimObject::ReleasePlatformReference() {
    DropReference(false);
}

// Takes one reference off without ever going below zero. With a count of 2 it answers 1; with 1 it
// runs LastReferenceGone and answers 0; with 0 it records a violation, leaves the count alone and
// answers 0.
ULONG SimObject::DropReference(bool byLibrary) {
    long current = references_.load();
    // A plain subtraction could take a released object to -1 when two threads release at once. The
    // failed exchange reloads current, so the zero check is made again on the fresh value before
    // each new try.
    do {
        if (current == 0) {
            RecordViolation(std::string("Release too many on ") + interfaceName_);
            return 0;
        }
    } while (!references_.compare_exchange_weak(current, current - 1));
    // current still holds the count before the exchange, so 1 means that this very call took the
    // last reference. Just one thread can see that for a given drop to zero.
    if (current == 1) {
        // Only a last Release by the library is held against it here; a reference dropped through
        // ReleasePlatformReference may be the last one inside a notification.
        if (byLibrary && InsideNotification()) {
            RecordViolation(std::string("last Release of ") + interfaceName_ +
                            " inside a notification");
        }
        LastReferenceGone();
    }
    return static_cast<ULONG>(current - 1);
}

// Looks the IID up among the interfaces that the concrete object offers. The list must hold
// pointers already cast to their interface, because self is handed out as it stands.
HRESULT SimObject::Query(REFIID iid, void** object, std::initializer_list<Interface> interfaces) {
    const CallOutcome outcome = EnterMethod(Call::QueryInterface);
    // Tested before the injected failure, since the result pointer has to be cleared on every path
    // that follows, the failing one included.
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (outcome.Fails()) {
        return outcome.InjectedResult();
    }
    const Interface* found = nullptr;
    // IUnknown is answered with the first interface listed, so an object must keep its list in a
    // fixed order for callers to get the same identity pointer each time.
    if (iid == IID_IUnknown) {
        found = interfaces.begin();
    } else {
        found = std::find_if(interfaces.begin(), interfaces.end(),
                             [&](const Interface& offered) { return *offered.iid == iid; });
    }
    if (found == interfaces.end()) {
        return E_NOINTERFACE;
    }
    // Raised directly and not through AddReference, so that a QueryInterface is not also entered
    // as an AddRef call. The caller owes one Release for it.
    references_.fetch_add(1);
    *object = found->self;
    return outcome.Answer(S_OK);
}

// The entry point for interface methods. A call on a released object is recorded but not stopped:
// the method goes on and answers as usual, which works because the object stays in memory.
CallOutcome SimObject::EnterMethod(Call call) const {
    CallOutcome outcome = EnterCall(call);
    if (references_.load() == 0) {
        RecordViolation(std::string("call on released ") + interfaceName_ + ": " +
                        kCallNames[IndexOf(call)]);
    }
    return outcome;
}

namespace {

// Guards the table lookup in ActiveDefault, which uses both values as indexes unchecked. eAll is
// refused because a default belongs to one flow, and a role equal to ERole_enum_count is already
// out of range.
bool IsValidFlowAndRole(EDataFlow flow, ERole role) {
    const int roleIndex = static_cast<int>(role);
    return (flow == eRender || flow == eCapture) && roleIndex >= 0 &&
           roleIndex < static_cast<int>(ERole_enum_count);
}

// What a device object is made from: the device's id, and its flow, which the object keeps.
struct DeviceIdentity {
    std::wstring id;
    EDataFlow flow;
};

// The older interface is accepted too, being the base of IAudioSessionManager2; Activate serves
// both from the same kind of object and only the pointer cast differs.
bool IsSessionManagerIid(REFIID iid) {
    return iid == IID_IAudioSessionManager2 || iid == IID_IAudioSessionManager;
}

// The default device for that flow and role, when there is one and it is active.
std::optional<DeviceIdentity> ActiveDefault(EDataFlow flow, ERole role) {
    // The flow and role must have passed IsValidFlowAndRole. The mutex is taken here, so the
    // caller must not hold it.
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A reference into the shared table, valid only under the lock; the answer below copies the id
    // out before the lock goes.
    const std::wstring& id =
        state.defaults[static_cast<std::size_t>(flow)][static_cast<std::size_t>(role)];
    const auto device = state.devices.find(id);
    if (id.empty() || device == state.devices.end() ||
        device->second.state != DEVICE_STATE_ACTIVE) {
        return std::nullopt;
    }
    return DeviceIdentity{id, device->second.flow};
}

// Finds a device in whatever state it is, unlike ActiveDefault, so an unplugged one can still be
// opened by its id. The id must not be null; GetDevice checks that before calling.
std::optional<DeviceIdentity> KnownDevice(const wchar_t* id) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto device = state.devices.find(id);
    if (device == state.devices.end()) {
        return std::nullopt;
    }
    return DeviceIdentity{device->first, device->second.flow};
}

// Wider than IsValidFlowAndRole: a list may cover both flows, so eAll is allowed here.
bool IsValidListFlow(EDataFlow flow) {
    return flow == eRender || flow == eCapture || flow == eAll;
}

// The devices of that flow (eAll: of both) whose state is in the mask, in the platform's order.
std::vector<DeviceIdentity> DevicesMatching(EDataFlow flow, DWORD stateMask) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<DeviceIdentity> matching;
    for (const std::wstring& id : state.deviceOrder) {
        // Relies on each id in deviceOrder having an entry in devices; at throws for one that has
        // none. Code that adds or removes a device must keep the two in step.
        const Device& device = state.devices.at(id);
        // State values are single bits, so one mask can ask for several states. A mask of 0
        // matches no device and gives an empty list.
        if ((flow == eAll || device.flow == flow) && (device.state & stateMask) != 0) {
            matching.push_back(DeviceIdentity{id, device.flow});
        }
    }
    return matching;
}

// Keeps a null context apart from an explicit GUID_NULL: both store GUID_NULL, and only the flag
// tells them apart. Called from within WithEndpoint, so the mutex is already held.
void RecordContext(EndpointState& endpoint, LPCGUID context) {
    endpoint.lastContextWasNull = context == nullptr;
    endpoint.lastContext = context != nullptr ? *context : GUID_NULL;
}

// A volume control that stores no level of its own, only its device's id. Reads and writes go
// through WithEndpoint to the endpoint kept in the shared state, so several controls of one device
// see the same values. The setters fill in a notification under the mutex and deliver it through
// Notify once the mutex is free.
class SimVolume final : public SimObject, public IAudioEndpointVolume {
  public:
    explicit SimVolume(std::wstring deviceId)
        : SimObject("IAudioEndpointVolume", Call::VolumeAddRef, Call::VolumeRelease),
          deviceId_(std::move(deviceId)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(iid, object, IID_IAudioEndpointVolume,
                     static_cast<IAudioEndpointVolume*>(this));
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    HRESULT STDMETHODCALLTYPE
    RegisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) override {
        // In methods with no result pointer the injected failure comes before argument checks;
        // those that return a value through a pointer check that pointer first.
        const CallOutcome outcome = EnterMethod(Call::RegisterControlChangeNotify);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (callback == nullptr) {
            return E_POINTER;
        }
        // Done before the lock is taken, so that the callback's own code does not run under the
        // simulation's mutex.
        callback->AddRef();  // the control holds the callback while it is registered
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Duplicates are not filtered: registering a callback twice makes two entries with a
        // reference each, and each unregistration takes away one of them.
        state.volumeCallbacks.push_back(VolumeRegistration{this, deviceId_, callback});
        return outcome.Answer(S_OK);
    }

    // An unknown callback answers E_INVALIDARG: the library never has a reason to unregister
    // something it did not register, so it is made visible.
    HRESULT STDMETHODCALLTYPE
    UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) override {
        const CallOutcome outcome = EnterMethod(Call::UnregisterControlChangeNotify);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (callback == nullptr) {
            return E_POINTER;
        }
        State& state = TheState();
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            const auto found = std::find_if(
                state.volumeCallbacks.begin(), state.volumeCallbacks.end(),
                [&](const VolumeRegistration& registration) {
                    // Both must match: a callback registered through another control of the same
                    // device is not found here and answers E_INVALIDARG.
                    return registration.control == this && registration.callback == callback;
                });
            if (found == state.volumeCallbacks.end()) {
                return E_INVALIDARG;
            }
            // Taken out of the list before the wait, so that a delivery looking at the list
            // afterwards no longer finds this entry. The iterator is not used again.
            state.volumeCallbacks.erase(found);
            WaitForCallbackToSettle(lock, callback);
            if (state.keepUnregisteredCallbacks) {
                // Its reference goes back later, as with a delivery still in flight.
                state.keptVolumeCallbacks.push_back(callback);
                return outcome.Answer(S_OK);
            }
        }
        // Called after the inner scope has let go of the mutex: this may be the callback's last
        // reference, and a destructor that calls back into the simulation would otherwise lock the
        // same mutex twice.
        callback->Release();
        return outcome.Answer(S_OK);
    }

    // A control that nobody holds any more is destroyed on the real platform, and gives back the
    // references it held on the callbacks still registered with it.
    void LastReferenceGone() override {
        // The callbacks are gathered under the lock and released after it, for the same reason as
        // in UnregisterControlChangeNotify. One that was registered twice is gathered twice and
        // gets both references back.
        std::vector<IAudioEndpointVolumeCallback*> held;
        State& state = TheState();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            auto& registrations = state.volumeCallbacks;
            for (auto entry = registrations.begin(); entry != registrations.end();) {
                if (entry->control == this) {
                    held.push_back(entry->callback);
                    entry = registrations.erase(entry);
                } else {
                    ++entry;
                }
            }
        }
        for (IAudioEndpointVolumeCallback* callback : held) {
            callback->Release();
        }
    }

    // The single channel reported here has to agree with GetChannelVolumeLevelScalar, which
    // accepts channel 0 and nothing above it.
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* count) override {
        const CallOutcome outcome = EnterMethod(Call::GetChannelCount);
        if (count == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        *count = 1;
        return outcome.Answer(S_OK);
    }

    // Still goes through EnterMethod although it is not implemented, so that the call is entered
    // and a use after release is recorded as for the other methods. The same holds for the other
    // E_NOTIMPL methods of this class.
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float, LPCGUID) override {
        return EnterMethod(Call::SetMasterVolumeLevel).Answer(E_NOTIMPL);
    }

    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float level, LPCGUID context) override {
        const CallOutcome outcome = EnterMethod(Call::SetMasterVolumeLevelScalar);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (!(level >= 0.0f && level <= 1.0f)) {  // NaN included
            return E_INVALIDARG;
        }
        std::optional<AUDIO_VOLUME_NOTIFICATION_DATA> notification;
        // Tells the callbacks even when the new level equals the old one, unlike SetMute and Step.
        // If the device is gone the lambda does not run, the notification stays empty and nobody
        // is told.
        const HRESULT result = WithEndpoint([&](EndpointState& endpoint) {
            endpoint.scalar = level;
            // The scalar keeps the exact level asked for and only the step is rounded, so a level
            // of 0.33 reads back as 0.33 although it lies between two steps.
            endpoint.step = StepNearest(level, endpoint.stepCount);
            endpoint.lastScalarArgument = level;
            RecordContext(endpoint, context);
            notification = NotificationOf(endpoint, context);
            return S_OK;
        });
        // The mutex is free again here. A callback may ask this control for its level or mute, and
        // those calls lock the same mutex.
        Notify(notification);
        return outcome.Answer(result);
    }

    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float*) override {
        return EnterMethod(Call::GetMasterVolumeLevel).Answer(E_NOTIMPL);
    }

    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* level) override {
        const CallOutcome outcome = EnterMethod(Call::GetMasterVolumeLevelScalar);
        if (level == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // When the device is gone the result is AUDCLNT_E_DEVICE_INVALIDATED and the caller's
        // variable is left as it was.
        return outcome.Answer(WithEndpoint([&](EndpointState& endpoint) {
            *level = endpoint.scalar;
            return S_OK;
        }));
    }

    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, float, LPCGUID) override {
        return EnterMethod(Call::SetChannelVolumeLevel).Answer(E_NOTIMPL);
    }

    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT, float, LPCGUID) override {
        return EnterMethod(Call::SetChannelVolumeLevelScalar).Answer(E_NOTIMPL);
    }

    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, float*) override {
        return EnterMethod(Call::GetChannelVolumeLevel).Answer(E_NOTIMPL);
    }

    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT channel, float* level) override {
        const CallOutcome outcome = EnterMethod(Call::GetChannelVolumeLevelScalar);
        if (level == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // Checked after the injected failure, so an armed failure wins over a bad channel number.
        if (channel != 0) {
            return E_INVALIDARG;
        }
        return outcome.Answer(WithEndpoint([&](EndpointState& endpoint) {
            *level = endpoint.scalar;
            return S_OK;
        }));
    }

    // The value is stored as given (a 2 stays 2); S_FALSE when it does not change the muted
    // state, and then nobody is told.
    HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID context) override {
        const CallOutcome outcome = EnterMethod(Call::SetMute);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        std::optional<AUDIO_VOLUME_NOTIFICATION_DATA> notification;
        const HRESULT result = WithEndpoint([&](EndpointState& endpoint) {
            // Worked out before the stored value is overwritten, and on truth rather than on the
            // number: from 1 to 2 is no change, from 0 to 2 is one.
            const bool changes = (mute != 0) != (endpoint.mute != 0);
            endpoint.mute = mute;
            endpoint.lastMuteArgument = mute;
            // Recorded for an unchanged mute as well, so the last argument and context always
            // describe the latest call that reached the endpoint, even one that answered S_FALSE.
            RecordContext(endpoint, context);
            if (!changes) {
                return S_FALSE;
            }
            notification = NotificationOf(endpoint, context);
            return S_OK;
        });
        Notify(notification);
        return outcome.Answer(result);
    }

    // Gives back the BOOL exactly as it was stored, so a caller may see a value other than 0 and 1
    // and should test it against zero.
    HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) override {
        const CallOutcome outcome = EnterMethod(Call::GetMute);
        if (mute == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        return outcome.Answer(WithEndpoint([&](EndpointState& endpoint) {
            *mute = endpoint.mute;
            return S_OK;
        }));
    }

    // The step counts from 0, so it runs up to stepCount - 1; with 5 steps the loudest is step 4.
    HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT* step, UINT* stepCount) override {
        const CallOutcome outcome = EnterMethod(Call::GetVolumeStepInfo);
        if (step == nullptr || stepCount == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        return outcome.Answer(WithEndpoint([&](EndpointState& endpoint) {
            *step = endpoint.step;
            *stepCount = endpoint.stepCount;
            return S_OK;
        }));
    }

    HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID context) override {
        return Step(Call::VolumeStepUp, +1, context);
    }

    HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID context) override {
        return Step(Call::VolumeStepDown, -1, context);
    }

    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* hardwareSupportMask) override {
        const CallOutcome outcome = EnterMethod(Call::QueryHardwareSupport);
        if (hardwareSupportMask == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        *hardwareSupportMask = 0;  // everything is done in software
        return outcome.Answer(S_OK);
    }

    // The increment is the whole range shared out over the gaps between steps: with 4 steps there
    // are 3 gaps, and 65.25 / 3 gives 21.75 dB. This needs an endpoint with at least two steps.
    HRESULT STDMETHODCALLTYPE GetVolumeRange(float* minDb, float* maxDb,
                                             float* incrementDb) override {
        const CallOutcome outcome = EnterMethod(Call::GetVolumeRange);
        if (minDb == nullptr || maxDb == nullptr || incrementDb == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        constexpr float kMinimumDb = -65.25f;
        return outcome.Answer(WithEndpoint([&](EndpointState& endpoint) {
            *minDb = kMinimumDb;
            *maxDb = 0.0f;
            *incrementDb = -kMinimumDb / static_cast<float>(endpoint.stepCount - 1);
            return S_OK;
        }));
    }

  private:
    // Runs `work` on this control's endpoint under the simulation's mutex.
    template <class Work>
    HRESULT WithEndpoint(Work work) {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Looked up afresh on each call, because a device can be removed while its control is
        // still held. Only its presence matters: a control made earlier goes on working on a
        // device that is no longer active.
        const auto device = state.devices.find(deviceId_);
        if (device == state.devices.end()) {
            return AUDCLNT_E_DEVICE_INVALIDATED;
        }
        // The work runs with the mutex held, so it must not lock it again, call another method of
        // this control or reach a callback.
        return work(device->second.endpoint);
    }

    // Must be called after WithEndpoint has returned, never from inside its work. An empty
    // notification means that nothing worth telling happened.
    void Notify(const std::optional<AUDIO_VOLUME_NOTIFICATION_DATA>& notification) const {
        if (notification) {
            NotifyVolumeCallbacks(deviceId_, *notification);
        }
    }

    // One step up or down, kept within the endpoint's steps; told only when the level moved.
    HRESULT Step(Call call, int direction, LPCGUID context) {
        const CallOutcome outcome = EnterMethod(call);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        std::optional<AUDIO_VOLUME_NOTIFICATION_DATA> notification;
        const HRESULT result = WithEndpoint([&](EndpointState& endpoint) {
            // Recorded before the move is decided, so a step against either end still leaves its
            // context behind.
            RecordContext(endpoint, context);
            // With 5 steps the last is 4. As in GetVolumeRange, the endpoint needs at least two
            // steps, since the scalar below is divided by this.
            const UINT last = endpoint.stepCount - 1;
            // Going up from 4 of 0 to 4 gives min(5, 4) = 4, no move. Going down tests for 0
            // first, because the step is unsigned and 0 - 1 would wrap to a huge number.
            const UINT target = direction > 0 ? std::min(endpoint.step + 1, last)
                                              : (endpoint.step > 0 ? endpoint.step - 1 : 0);
            if (target != endpoint.step) {
                endpoint.step = target;
                // Puts the scalar exactly on the step, dropping any in-between level set earlier:
                // with last = 4, a move from step 2 to 3 gives 3 / 4 = 0.75.
                endpoint.scalar = static_cast<float>(target) / static_cast<float>(last);
                notification = NotificationOf(endpoint, context);
            }
            // A step that could not move answers S_OK too; unlike SetMute, the result does not
            // tell the caller that nothing changed.
            return S_OK;
        });
        Notify(notification);
        return outcome.Answer(result);
    }

    // An id and not a pointer to the device, so the control can outlive the device's entry in the
    // shared state.
    const std::wstring deviceId_;
};

// A device's property store: it answers the friendly name, as a text that PropVariantClear frees.
class SimPropertyStore final : public SimObject, public IPropertyStore {
  public:
    explicit SimPropertyStore(std::wstring deviceId)
        : SimObject("IPropertyStore", Call::PropertyStoreAddRef, Call::PropertyStoreRelease),
          deviceId_(std::move(deviceId)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // Offers itself under IID_IUnknown only; no IID of the property store's own is given here.
        return Query(iid, object, IID_IUnknown, static_cast<IPropertyStore*>(this));
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    // This method and the three after it do not go through EnterMethod, so they take no injected
    // failure and do not notice a use after release. GetValue is the one that does.
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
        if (count != nullptr) {
            *count = 1;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(const PROPERTYKEY&, const PROPVARIANT&) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE GetValue(const PROPERTYKEY& key, PROPVARIANT* value) override {
        const CallOutcome outcome = EnterMethod(Call::GetValue);
        if (value == nullptr) {
            return E_POINTER;
        }
        // Comes before the injected failure, so that a caller who passed a valid pointer can call
        // PropVariantClear on it whatever the result was.
        PropVariantInit(value);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (!IsFriendlyName(key)) {
            return outcome.Answer(S_OK);  // an unknown property is empty
        }
        // The name is copied under the lock and the text is allocated after it, so the mutex is
        // held only for the lookup.
        std::wstring name;
        {
            State& state = TheState();
            std::lock_guard<std::mutex> lock(state.mutex);
            const auto found = state.devices.find(deviceId_);
            // Falls back to the device's id both when the device has gone and when it has no
            // friendly name, so an empty name is not what tells a caller that the device is
            // missing.
            name = found == state.devices.end()         ? deviceId_
                   : found->second.friendlyName.empty() ? deviceId_
                                                        : found->second.friendlyName;
        }
        // Allocated with new[] because PropVariantClear frees it with delete[]; the two must
        // change together. It is not entered in idStrings, so CoTaskMemFree would not know it and
        // would record a violation.
        auto* text = new wchar_t[name.size() + 1];
        std::copy(name.begin(), name.end(), text);
        text[name.size()] = L'\0';
        value->vt = VT_LPWSTR;
        value->pwszVal = text;
        // Counts texts still to be cleared. PropVariantClear takes one off for each text it frees,
        // so the count returns to its old value once all are cleared.
        TheState().livePropertyValues.fetch_add(1);
        return outcome.Answer(S_OK);
    }

  private:
    // Both halves of the key must match, since one format id can hold many properties that differ
    // only in pid.
    static bool IsFriendlyName(const PROPERTYKEY& key) {
        return key.fmtid == ardune::platform::kFriendlyNameKey.fmtid &&
               key.pid == ardune::platform::kFriendlyNameKey.pid;
    }

    const std::wstring deviceId_;
};

// A device object is also the device's endpoint, as on the platform: one object with one count of
// references, whichever of the two interfaces AddRef and Release are called through.
class SimDevice final : public SimObject, public IMMDevice, public IMMEndpoint {
  public:
    explicit SimDevice(DeviceIdentity identity)
        : SimObject("IMMDevice", Call::DeviceAddRef, Call::DeviceRelease),
          id_(std::move(identity.id)),
          flow_(identity.flow) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // The casts matter: the two interfaces are separate bases at different addresses within
        // the object. IMMDevice stands first and so is also the answer to IUnknown, whichever
        // interface was asked.
        return Query(iid, object,
                     {Interface{&IID_IMMDevice(), static_cast<IMMDevice*>(this)},
                      Interface{&IID_IMMEndpoint, static_cast<IMMEndpoint*>(this)}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* activationParams,
                                       void** object) override {
        const CallOutcome outcome = EnterMethod(Call::Activate);
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // The interface is checked first, then the arguments, then the device, so an unsupported
        // interface answers E_NOINTERFACE even on a device that is not active.
        if (iid != IID_IAudioEndpointVolume && !IsSessionManagerIid(iid)) {
            return E_NOINTERFACE;
        }
        if (activationParams != nullptr || (context & CLSCTX_INPROC_SERVER) == 0) {
            return E_INVALIDARG;
        }
        // Checked only now, at activation. IsActive locks and frees the mutex by itself, so it
        // must not be called with the mutex held.
        if (!IsActive()) {
            return AUDCLNT_E_DEVICE_INVALIDATED;
        }
        if (IsSessionManagerIid(iid)) {
            IAudioSessionManager2* const manager = NewSessionManager(id_);
            *object = iid == IID_IAudioSessionManager
                          ? static_cast<void*>(static_cast<IAudioSessionManager*>(manager))
                          : static_cast<void*>(manager);
            return outcome.Answer(S_OK);
        }
        // Each activation makes a new control, even for a device that already has one; they share
        // the endpoint's state through the device's id.
        auto* const volume =
            static_cast<IAudioEndpointVolume*>(Adopt(std::make_unique<SimVolume>(id_)));
        {
            State& state = TheState();
            std::lock_guard<std::mutex> lock(state.mutex);
            // Replaced by each later activation on any device. It takes no reference, so it does
            // not keep the control from reaching zero.
            state.latestVolumeControl = volume;
        }
        *object = volume;
        return outcome.Answer(S_OK);
    }

    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) override {
        // Does not ask whether the device is active, so the friendly name of an unplugged device
        // can still be read.
        const CallOutcome outcome = EnterMethod(Call::OpenPropertyStore);
        if (store == nullptr) {
            return E_POINTER;
        }
        *store = nullptr;
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (access != STGM_READ) {
            return E_ACCESSDENIED;
        }
        *store = Adopt(std::make_unique<SimPropertyStore>(id_));
        return outcome.Answer(S_OK);
    }

    // The caller frees the string with CoTaskMemFree; Reset frees what is left.
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
        const CallOutcome outcome = EnterMethod(Call::GetId);
        if (id == nullptr) {
            return E_POINTER;
        }
        *id = nullptr;
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        *id = NewTaskText(id_);
        return outcome.Answer(S_OK);
    }

    HRESULT STDMETHODCALLTYPE GetState(DWORD* deviceState) override {
        const CallOutcome outcome = EnterMethod(Call::GetState);
        if (deviceState == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // A device that has been forgotten is no error here: the call succeeds and reports
        // DEVICE_STATE_NOTPRESENT.
        const auto device = state.devices.find(id_);
        *deviceState = device != state.devices.end() ? device->second.state
                                                     : static_cast<DWORD>(DEVICE_STATE_NOTPRESENT);
        return outcome.Answer(S_OK);
    }

    // The flow was fixed when the object was made: a device the platform has forgotten since
    // still answers it.
    HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* flow) override {
        const CallOutcome outcome = EnterMethod(Call::GetDataFlow);
        if (flow == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        *flow = flow_;
        return outcome.Answer(S_OK);
    }

  private:
    // The library never asks a device for its own interface by IID, so our declarations carry
    // none; this one exists only so that QueryInterface answers the way it would.
    static const IID& IID_IMMDevice() {
        static constexpr IID kIid = {
            0xD666063F, 0x1587, 0x4E43, {0x81, 0xF1, 0xB9, 0x48, 0xE8, 0x07, 0x36, 0x3F}};
        return kIid;
    }

    // A device no longer known counts as not active. The answer holds only for the moment of the
    // check, as the lock is gone on return.
    bool IsActive() const {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        const auto device = state.devices.find(id_);
        return device != state.devices.end() && device->second.state == DEVICE_STATE_ACTIVE;
    }

    // Copied when the object was made, so GetId and GetDataFlow need no lookup and no lock on the
    // shared devices.
    const std::wstring id_;
    const EDataFlow flow_;
};

// A new device object with one reference, owned by the caller.
IMMDevice* NewDevice(DeviceIdentity identity) {
    return Adopt(std::make_unique<SimDevice>(std::move(identity)));
}

// The list that EnumAudioEndpoints gives: the devices that matched when it was made. Each Item
// is a new device object, as GetDevice gives.
class SimDeviceCollection final : public SimObject, public IMMDeviceCollection {
  public:
    // Takes the list over as a snapshot. Devices added or removed later do not change the count or
    // the order, and an item may name a device that has gone since; its GetState then reports
    // that.
    explicit SimDeviceCollection(std::vector<DeviceIdentity> devices)
        : SimObject("IMMDeviceCollection", Call::CollectionAddRef, Call::CollectionRelease),
          devices_(std::move(devices)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(iid, object, IID_IMMDeviceCollection(),
                     static_cast<IMMDeviceCollection*>(this));
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
        const CallOutcome outcome = EnterMethod(Call::CollectionGetCount);
        if (count == nullptr) {
            return E_POINTER;
        }
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        *count = static_cast<UINT>(devices_.size());
        return outcome.Answer(S_OK);
    }

    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override {
        const CallOutcome outcome = EnterMethod(Call::CollectionItem);
        if (device == nullptr) {
            return E_POINTER;
        }
        *device = nullptr;
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // Valid indexes run from 0 to the count less one, so an empty collection refuses even
        // index 0.
        if (index >= devices_.size()) {
            return E_INVALIDARG;
        }
        *device = NewDevice(devices_[index]);
        return outcome.Answer(S_OK);
    }

  private:
    // Like IID_IMMDevice: only so that QueryInterface answers the way it would.
    static const IID& IID_IMMDeviceCollection() {
        static constexpr IID kIid = {
            0x0BD7A1BE, 0x7A1A, 0x44DB, {0x83, 0x97, 0xCC, 0x53, 0x92, 0x38, 0x7B, 0x5E}};
        return kIid;
    }

    const std::vector<DeviceIdentity> devices_;
};

// The way in to the devices: it looks ids up in the shared state and wraps them in new device
// objects, and it holds the registration of notification clients. It keeps no device data itself,
// so two enumerators give the same devices, but a client belongs to the enumerator it was
// registered with.
class SimEnumerator final : public SimObject, public IMMDeviceEnumerator {
  public:
    SimEnumerator()
        : SimObject("IMMDeviceEnumerator", Call::EnumeratorAddRef, Call::EnumeratorRelease) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(iid, object, IID_IMMDeviceEnumerator, static_cast<IMMDeviceEnumerator*>(this));
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD stateMask,
                                                 IMMDeviceCollection** devices) override {
        const CallOutcome outcome = EnterMethod(Call::EnumAudioEndpoints);
        if (devices == nullptr) {
            return E_POINTER;
        }
        *devices = nullptr;
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // Bits outside DEVICE_STATEMASK_ALL are refused. A mask of 0 passes and gives an empty
        // collection rather than an error.
        if (!IsValidListFlow(flow) || (stateMask & ~DWORD{DEVICE_STATEMASK_ALL}) != 0) {
            return E_INVALIDARG;
        }
        *devices = Adopt(std::make_unique<SimDeviceCollection>(DevicesMatching(flow, stateMask)));
        return outcome.Answer(S_OK);
    }

    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role,
                                                      IMMDevice** endpoint) override {
        const CallOutcome outcome = EnterMethod(Call::GetDefaultAudioEndpoint);
        if (endpoint == nullptr) {
            return E_POINTER;
        }
        *endpoint = nullptr;
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // Must stay ahead of ActiveDefault, which indexes its table with these two values.
        if (!IsValidFlowAndRole(flow, role)) {
            return E_INVALIDARG;
        }
        std::optional<DeviceIdentity> found = ActiveDefault(flow, role);
        // No default chosen, an unknown default and a default that is not active all answer the
        // same E_NOTFOUND.
        if (!found) {
            return E_NOTFOUND;
        }
        *endpoint = NewDevice(std::move(*found));
        return outcome.Answer(S_OK);
    }

    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) override {
        const CallOutcome outcome = EnterMethod(Call::GetDevice);
        if (device == nullptr) {
            return E_POINTER;
        }
        *device = nullptr;
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        // A null id is looked at only after the injected failure, while a null result pointer is
        // refused before it. The check has to precede KnownDevice, which builds a string from the
        // id.
        if (id == nullptr) {
            return E_POINTER;
        }
        std::optional<DeviceIdentity> found = KnownDevice(id);
        if (!found) {
            return E_NOTFOUND;
        }
        *device = NewDevice(std::move(*found));
        return outcome.Answer(S_OK);
    }

    // The enumerator takes no reference on the client.
    HRESULT STDMETHODCALLTYPE
    RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        const CallOutcome outcome = EnterMethod(Call::RegisterEndpointNotificationCallback);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (client == nullptr) {
            return E_POINTER;
        }
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Without a reference, the client must stay alive until it is unregistered. Registering it
        // twice makes two entries, each to be removed by its own call.
        state.clients.push_back(ClientRegistration{this, client});
        return outcome.Answer(S_OK);
    }

    // A client that is not registered with this enumerator answers E_NOTFOUND.
    HRESULT STDMETHODCALLTYPE
    UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        const CallOutcome outcome = EnterMethod(Call::UnregisterEndpointNotificationCallback);
        if (outcome.Fails()) {
            return outcome.InjectedResult();
        }
        if (client == nullptr) {
            return E_POINTER;
        }
        State& state = TheState();
        std::unique_lock<std::mutex> lock(state.mutex);
        const auto found = std::find_if(
            state.clients.begin(), state.clients.end(), [&](const ClientRegistration& entry) {
                return entry.enumerator == this && entry.client == client;
            });
        if (found == state.clients.end()) {
            return E_NOTFOUND;
        }
        // Removed first and waited for second, as for volume callbacks. The wait matters more
        // here, because no reference keeps the client alive if its owner destroys it after this
        // returns.
        state.clients.erase(found);
        WaitForCallbackToSettle(lock, client);
        return outcome.Answer(S_OK);
    }
};

}  // namespace

LPWSTR NewTaskText(const std::wstring& text) {
    auto copy = std::make_unique<wchar_t[]>(text.size() + 1);  // zeroed: ends in a NUL
    std::copy(text.begin(), text.end(), copy.get());
    // Taken before the buffer's owner is moved into the map, since copy is empty afterwards.
    // Moving the owner does not move the buffer, so the address stays good.
    LPWSTR handedOut = copy.get();
    State& state = TheState();
    // The strings have a mutex of their own, the one CoTaskMemFree uses, so handing out and
    // freeing texts does not touch the devices' mutex.
    std::lock_guard<std::mutex> lock(state.idStringsMutex);
    // Keyed by the buffer's own address, which is how CoTaskMemFree finds it again. The map owns
    // the text until then.
    state.idStrings.emplace(handedOut, std::move(copy));
    return handedOut;
}

// The new object starts with one reference, which passes to the caller of CoCreateInstance.
IMMDeviceEnumerator* NewDeviceEnumerator() {
    return static_cast<IMMDeviceEnumerator*>(Adopt(std::make_unique<SimEnumerator>()));
}

}  // namespace sim::detail

HRESULT WINAPI PropVariantClear(PROPVARIANT* value) {
    using namespace sim::detail;
    // The outcome is not looked at, so a failure cannot be injected here and the value is cleared
    // whenever the pointer is not null.
    EnterCall(Call::PropVariantClear);
    if (value == nullptr) {
        return E_POINTER;
    }
    // Only a text owns memory here, and it must come from GetValue, as it is freed with delete[]
    // and taken off the live count. Other types are just reset.
    if (value->vt == VT_LPWSTR && value->pwszVal != nullptr) {
        delete[] value->pwszVal;
        TheState().livePropertyValues.fetch_sub(1);
    }
    // Leaves the value empty, so clearing it a second time frees nothing and does not lower the
    // count again.
    PropVariantInit(value);
    return S_OK;
}
