// The MMDevice, EndpointVolume and audio session interfaces, in the method order of the platform,
// with the identifiers, enumerations and device and session states that the library uses.
#pragma once

#include <cstdint>

#include "platform/native/BaseTypes.h"
#include "platform/native/Com.h"

// Declares the interfaces between the library and the audio service as abstract classes;
// PropVariantInit is the one function with a body. Control starts at IMMDeviceEnumerator, which
// gives an IMMDevice directly or through a collection, and the device's Activate then gives an
// endpoint volume or a session manager. The manager leads to the sessions' controls, and
// QueryInterface on a control reaches its volume. News comes back through the callback interfaces,
// whose objects are registered and later unregistered by the same pointer. The order of the
// virtual methods fixes their slots, so caller and implementer must agree on it.
enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2, EDataFlow_enum_count = 3 };
// The platform keeps a default device for each pair of flow and role, so two flows and three roles
// make six defaults. The enum_count entry is a bound for loops and arrays, not a role to pass.
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2, ERole_enum_count = 3 };

// The states are single bits so that EnumAudioEndpoints can take several at once: active or
// unplugged is 0x1 | 0x8 = 0x9.
#define DEVICE_STATE_ACTIVE 0x00000001
#define DEVICE_STATE_DISABLED 0x00000002
#define DEVICE_STATE_NOTPRESENT 0x00000004
#define DEVICE_STATE_UNPLUGGED 0x00000008
// The four state bits together: 0x1 | 0x2 | 0x4 | 0x8 = 0xf.
#define DEVICE_STATEMASK_ALL 0x0000000f

// A property is named by both parts: keys with the same fmtid and different pid are different
// properties.
struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};

// The part of a property value that the library reads: a text, as the device's friendly name is.
using VARTYPE = std::uint16_t;
#define VT_EMPTY 0
#define VT_LPWSTR 31
// vt says which union member may be read, so it must be checked before pwszVal is used. The 2
// bytes of vt and 6 reserved put the union at offset 8.
struct PROPVARIANT {
    VARTYPE vt;
    std::uint16_t reserved[3];
    union {
        LPWSTR pwszVal;
        // Keeps the union at 16 bytes whatever the size of a pointer, which makes the whole value
        // 8 + 16 = 24 bytes.
        std::uint64_t padding[2];
    };
};
// Overwrites without freeing, so it is for a fresh value only: a text already held would leak.
// Afterwards vt is VT_EMPTY, which lets PropVariantClear run even when no call ever filled the
// value.
inline void PropVariantInit(PROPVARIANT* value) {
    *value = PROPVARIANT{};
}
// Frees what vt says the value holds and leaves it empty, so a second call on the same value frees
// nothing again.
HRESULT WINAPI PropVariantClear(PROPVARIANT* value);

#define STGM_READ 0x00000000L

struct IPropertyStore : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) = 0;
    // A property that the device lacks still gives success, with vt left at VT_EMPTY. The result
    // alone therefore does not prove that there is a text; PropertyValue::Text tests vt for that
    // reason.
    virtual HRESULT STDMETHODCALLTYPE GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const PROPERTYKEY& key,
                                               const PROPVARIANT& value) = 0;
    // Changes made with SetValue are not saved until this is called.
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;

  protected:
    // Protected, so that deleting through an interface pointer does not compile and Release stays
    // the way to let go. It is not virtual because a virtual destructor would take slots in the
    // method table and shift the methods of derived interfaces.
    ~IPropertyStore() = default;
};

// Item below names the type before its definition.
struct IMMDevice;

// A list of devices, as EnumAudioEndpoints gives it.
struct IMMDeviceCollection : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* count) = 0;
    // Indexes run from 0 to count - 1. The device comes with a reference that the caller must
    // release.
    virtual HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) = 0;

  protected:
    ~IMMDeviceCollection() = default;
};

// IsEqualGUID compares all 16 bytes, so one wrong digit in an identifier makes QueryInterface fail
// with E_NOINTERFACE although everything compiles.
inline constexpr IID IID_IMMEndpoint = {
    0x1BE09788, 0x6894, 0x4089, {0x85, 0x86, 0x9A, 0x2A, 0x6C, 0x26, 0x5A, 0xC5}};

// What every device object also is: it tells which way its sound flows.
struct IMMEndpoint : IUnknown {
    // IMMDevice does not derive from this interface, so the flow is reached with QueryInterface on
    // the device, not with a cast.
    virtual HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* flow) = 0;

  protected:
    ~IMMEndpoint() = default;
};

// The class to create with CoCreateInstance; the IID after it is the interface to ask of the new
// object.
inline constexpr CLSID CLSID_MMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
inline constexpr IID IID_IMMDeviceEnumerator = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
// A callback's identifier is used the other way round: the registered object must answer to it,
// and to IID_IUnknown, in its own QueryInterface.
inline constexpr IID IID_IMMNotificationClient = {
    0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
inline constexpr IID IID_IAudioEndpointVolume = {
    0x5CDF2C82, 0x841E, 0x4546, {0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A}};
inline constexpr IID IID_IAudioEndpointVolumeCallback = {
    0x657804FA, 0xD6AD, 0x4496, {0x8A, 0x60, 0x35, 0x27, 0x52, 0xAF, 0x4F, 0x89}};

// These calls arrive on the platform's threads. An implementation must not block, unregister
// itself or give back the last reference on a device object from inside one.
struct IMMNotificationClient : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR deviceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR deviceId) = 0;
    // Comes once for each role that changes, so one choice by the user can bring several calls.
    // defaultDeviceId is null when no device is left for the role.
    virtual HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                             LPCWSTR defaultDeviceId) = 0;
    // The key is passed by value. The const is not part of the method's signature, so an override
    // may leave it out.
    virtual HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR deviceId,
                                                             const PROPERTYKEY key) = 0;

  protected:
    ~IMMNotificationClient() = default;
};

struct IMMDevice : IUnknown {
    // iid chooses what object receives, and the pointer passed must be of that interface's type,
    // since void** hides a mismatch from the compiler. activationParams is null for endpoint
    // volumes and session managers.
    virtual HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context,
                                               PROPVARIANT* activationParams, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) = 0;
    // Allocates the text for the caller, who frees it with CoTaskMemFree; TaskText::Receive is
    // made for this parameter.
    virtual HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD* state) = 0;

  protected:
    ~IMMDevice() = default;
};

struct IMMDeviceEnumerator : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD stateMask,
                                                         IMMDeviceCollection** devices) = 0;
    // Fails with E_NOTFOUND when no device serves the flow and role, an ordinary state on a
    // machine without sound hardware. eAll is not accepted here.
    virtual HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role,
                                                              IMMDevice** endpoint) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) = 0;
    // The client must stay alive until it has been unregistered.
    virtual HRESULT STDMETHODCALLTYPE
    RegisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    UnregisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;

  protected:
    ~IMMDeviceEnumerator() = default;
};

struct AUDIO_VOLUME_NOTIFICATION_DATA {
    // The context given to the call that made the change, by which a listener can tell its own
    // changes from others'. A null context arrives as GUID_NULL.
    GUID guidEventContext;
    BOOL bMuted;
    FLOAT fMasterVolume;
    UINT nChannels;
    // The first of nChannels levels that lie one after another, so copying the struct keeps only
    // channel 0. The array starts at offset 28: two channels need 28 + 2 * 4 = 36 bytes, while
    // sizeof gives 32.
    FLOAT afChannelVolumes[1];
};
using PAUDIO_VOLUME_NOTIFICATION_DATA = AUDIO_VOLUME_NOTIFICATION_DATA*;

struct IAudioEndpointVolumeCallback : IUnknown {
    // Must not block, unregister itself or release the last reference on the volume control. The
    // data already carries the new level and mute, so there is no need to ask for them.
    virtual HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA notify) = 0;

  protected:
    ~IAudioEndpointVolumeCallback() = default;
};

struct IAudioEndpointVolume : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE
    RegisterControlChangeNotify(IAudioEndpointVolumeCallback* notify) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* notify) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float levelDb, LPCGUID context) = 0;
    // Takes 0.0 to 1.0 along a tapered curve, so 0.5 is not the middle of the decibel range.
    // SetMasterVolumeLevel takes decibels within GetVolumeRange instead; the two must not be
    // mixed.
    virtual HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float level, LPCGUID context) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float* levelDb) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* level) = 0;
    // Channels count from 0 to GetChannelCount - 1.
    virtual HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT channel, float levelDb,
                                                            LPCGUID context) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT channel, float level,
                                                                  LPCGUID context) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT channel, float* levelDb) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT channel, float* level) = 0;
    // Gives S_FALSE when the mute already had this value, so test with SUCCEEDED rather than
    // against S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID context) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) = 0;
    // step runs from 0 to stepCount - 1.
    virtual HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT* step, UINT* stepCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID context) = 0;
    virtual HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID context) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* hardwareSupportMask) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVolumeRange(float* minDb, float* maxDb,
                                                     float* incrementDb) = 0;

  protected:
    ~IAudioEndpointVolume() = default;
};

// --- Audio sessions ------------------------------------------------------------------------------
// A device's sound, divided by the processes that play it: every session has its own volume and
// mute, reached through its control's ISimpleAudioVolume.

enum AudioSessionState {
    AudioSessionStateInactive = 0,
    AudioSessionStateActive = 1,
    // Final: an expired session does not become active again, whereas an inactive one can.
    AudioSessionStateExpired = 2,
};

enum AudioSessionDisconnectReason {
    DisconnectReasonDeviceRemoval = 0,
    DisconnectReasonServerShutdown = 1,
    DisconnectReasonFormatChanged = 2,
    DisconnectReasonSessionLogoff = 3,
    DisconnectReasonSessionDisconnected = 4,
    DisconnectReasonExclusiveModeOverride = 5,
};

inline constexpr IID IID_IAudioSessionManager = {
    0xBFA971F1, 0x4D5E, 0x40BB, {0x93, 0x5E, 0x96, 0x70, 0x39, 0xBF, 0xBE, 0xE4}};
// A separate interface from IAudioSessionManager: listing sessions and hearing of new ones needs
// this identifier in Activate.
inline constexpr IID IID_IAudioSessionManager2 = {
    0x77AA99A0, 0x1BD6, 0x484F, {0x8B, 0xC7, 0x2C, 0x65, 0x4C, 0x9A, 0x9B, 0x6F}};
inline constexpr IID IID_IAudioSessionEnumerator = {
    0xE2F5BB11, 0x0570, 0x40CA, {0xAC, 0xDD, 0x3A, 0xA0, 0x12, 0x77, 0xDE, 0xE8}};
inline constexpr IID IID_IAudioSessionControl = {
    0xF4B1A599, 0x7266, 0x4319, {0xA8, 0xCA, 0xE7, 0x0A, 0xCB, 0x11, 0xE8, 0xCD}};
inline constexpr IID IID_IAudioSessionControl2 = {
    0xBFB7FF88, 0x7239, 0x4FC9, {0x8F, 0xA2, 0x07, 0xC9, 0x50, 0xBE, 0x9C, 0x6D}};
inline constexpr IID IID_ISimpleAudioVolume = {
    0x87CE5498, 0x68D6, 0x44E5, {0x92, 0x15, 0x6D, 0xA4, 0x7E, 0xF8, 0x83, 0xD8}};
inline constexpr IID IID_IAudioSessionEvents = {
    0x24918ACC, 0x64B3, 0x37C1, {0x8C, 0xA9, 0x74, 0xA6, 0x6E, 0x99, 0x57, 0xA8}};
inline constexpr IID IID_IAudioSessionNotification = {
    0x641DD20B, 0x4D41, 0x49CC, {0xAB, 0xA3, 0x17, 0x4B, 0x94, 0x77, 0xBB, 0x08}};
inline constexpr IID IID_IAudioVolumeDuckNotification = {
    0xC3B284D4, 0x6D39, 0x4359, {0xB3, 0xCF, 0xB5, 0x6D, 0xDB, 0x3B, 0xB3, 0x9C}};

struct ISimpleAudioVolume : IUnknown {
    // level runs from 0.0 to 1.0 and is relative to the device's master volume, so 1.0 is as loud
    // as the device is set, not full output.
    virtual HRESULT STDMETHODCALLTYPE SetMasterVolume(float level, LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMasterVolume(float* level) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) = 0;

  protected:
    ~ISimpleAudioVolume() = default;
};

// What the platform tells of one session, to each object registered on one of its controls.
struct IAudioSessionEvents : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnDisplayNameChanged(LPCWSTR newDisplayName,
                                                           LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnIconPathChanged(LPCWSTR newIconPath,
                                                        LPCGUID eventContext) = 0;
    // Unlike the endpoint's notification data, the context here is a pointer, and it is null when
    // the change was made with a null context; test it before comparing.
    virtual HRESULT STDMETHODCALLTYPE OnSimpleVolumeChanged(float newVolume, BOOL newMute,
                                                            LPCGUID eventContext) = 0;
    // newChannelVolumeArray is a plain pointer to channelCount levels. changedChannel is
    // 0xFFFFFFFF when more than one channel may have changed, so check it before using it as an
    // index.
    virtual HRESULT STDMETHODCALLTYPE OnChannelVolumeChanged(DWORD channelCount,
                                                             float newChannelVolumeArray[],
                                                             DWORD changedChannel,
                                                             LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnGroupingParamChanged(LPCGUID newGroupingParam,
                                                             LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnStateChanged(AudioSessionState newState) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    OnSessionDisconnected(AudioSessionDisconnectReason disconnectReason) = 0;

  protected:
    ~IAudioSessionEvents() = default;
};

struct IAudioSessionControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetState(AudioSessionState* state) = 0;
    // The text is the caller's to free with CoTaskMemFree, as are those of GetIconPath and the
    // session identifiers.
    virtual HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR name, LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIconPath(LPWSTR* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIconPath(LPCWSTR path, LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGroupingParam(GUID* groupingParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGroupingParam(LPCGUID groupingParam,
                                                       LPCGUID eventContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    RegisterAudioSessionNotification(IAudioSessionEvents* notifications) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    UnregisterAudioSessionNotification(IAudioSessionEvents* notifications) = 0;

  protected:
    ~IAudioSessionControl() = default;
};

// Its methods follow the 3 of IUnknown and the 9 of IAudioSessionControl, so they begin at slot
// 12. GetSession hands out the base interface; ask for this one with QueryInterface.
struct IAudioSessionControl2 : IAudioSessionControl {
    // Several sessions can share this identifier; GetSessionInstanceIdentifier tells them apart.
    virtual HRESULT STDMETHODCALLTYPE GetSessionIdentifier(LPWSTR* identifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSessionInstanceIdentifier(LPWSTR* identifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProcessId(DWORD* processId) = 0;
    // S_OK for the session of the system's sounds, S_FALSE for any other.
    virtual HRESULT STDMETHODCALLTYPE IsSystemSoundsSession() = 0;
    // TRUE keeps the session's volume from being lowered while a communication stream is open.
    virtual HRESULT STDMETHODCALLTYPE SetDuckingPreference(BOOL optOut) = 0;

  protected:
    ~IAudioSessionControl2() = default;
};

// The sessions of one device at the moment GetSessionEnumerator was called.
struct IAudioSessionEnumerator : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(int* sessionCount) = 0;
    // Despite its name, sessionCount is the index of the wanted session, from 0 to GetCount - 1.
    virtual HRESULT STDMETHODCALLTYPE GetSession(int sessionCount,
                                                 IAudioSessionControl** session) = 0;

  protected:
    ~IAudioSessionEnumerator() = default;
};

// Told of each session that starts on the device after it was registered.
struct IAudioSessionNotification : IUnknown {
    // An implementation that keeps newSession beyond the call must take its own reference with
    // AddRef.
    virtual HRESULT STDMETHODCALLTYPE OnSessionCreated(IAudioSessionControl* newSession) = 0;

  protected:
    ~IAudioSessionNotification() = default;
};

struct IAudioVolumeDuckNotification : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE
    OnVolumeDuckNotification(LPCWSTR sessionId, UINT32 countCommunicationSessions) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnVolumeUnduckNotification(LPCWSTR sessionId) = 0;

  protected:
    ~IAudioVolumeDuckNotification() = default;
};

struct IAudioSessionManager : IUnknown {
    // A null audioSessionGuid means the process's default session.
    virtual HRESULT STDMETHODCALLTYPE GetAudioSessionControl(
        LPCGUID audioSessionGuid, DWORD streamFlags, IAudioSessionControl** sessionControl) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSimpleAudioVolume(LPCGUID audioSessionGuid,
                                                           DWORD streamFlags,
                                                           ISimpleAudioVolume** audioVolume) = 0;

  protected:
    ~IAudioSessionManager() = default;
};

struct IAudioSessionManager2 : IAudioSessionManager {
    virtual HRESULT STDMETHODCALLTYPE GetSessionEnumerator(IAudioSessionEnumerator** sessions) = 0;
    // The platform starts sending these only after the sessions have been enumerated, so
    // registration goes together with GetSessionEnumerator. A session found both ways has to be
    // recognised as one.
    virtual HRESULT STDMETHODCALLTYPE
    RegisterSessionNotification(IAudioSessionNotification* notification) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    UnregisterSessionNotification(IAudioSessionNotification* notification) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    RegisterDuckNotification(LPCWSTR sessionId, IAudioVolumeDuckNotification* notification) = 0;
    // Takes no session id: the object alone identifies the registration.
    virtual HRESULT STDMETHODCALLTYPE
    UnregisterDuckNotification(IAudioVolumeDuckNotification* notification) = 0;

  protected:
    ~IAudioSessionManager2() = default;
};
