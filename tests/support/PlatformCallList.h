// Every platform call and every allocation that the library makes, in one place, with the answers
// that each can give instead of its usual one. The fault sweep makes each of them fail in every
// scenario, and the fuzzer draws its injected faults from it. A call that the library starts to
// make without an entry here fails the sweep.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace ardune::testing {

// An answer that a call can give instead of its usual one: a failure, or another success code.
struct OtherAnswer {
    HRESULT code;
    const char* label;
};

// The success code of GetProcessId for a session that spans more than one process.
constexpr HRESULT kNoSingleProcess = static_cast<HRESULT>(0x0889000DL);

struct PlatformCall {
    const char* name;
    // Empty for a call that cannot fail (AddRef, Release, CoUninitialize).
    std::vector<OtherAnswer> answers;
};

inline const std::vector<PlatformCall>& EveryPlatformCall() {
    // How each call fails on the real platform; a call that returns no HRESULT fails as it can
    // (FALSE, a null handle, WAIT_FAILED), whatever the code. S_FALSE is tried on every call that
    // returns an HRESULT: any success code counts as success. The real platform answers it for
    // CoInitialize on a thread that had initialised COM already, and for SetMute with the state
    // already in force. A call that allocates for its answer (a device list, an id) fails for
    // want of memory; a call on a device that the platform has forgotten meanwhile answers
    // E_NOTFOUND; an item past the end of a device list, E_INVALIDARG. A session manager, session
    // list or session of a device that went away answers AUDCLNT_E_DEVICE_INVALIDATED; GetProcessId
    // of a session that spans processes answers AUDCLNT_S_NO_SINGLE_PROCESS with the process that
    // made it. OpenProcess of a process of another user, or a protected one, fails with
    // ERROR_ACCESS_DENIED; QueryFullProcessImageNameW with a path longer than the room given, with
    // ERROR_INSUFFICIENT_BUFFER; CoInitializeEx on a thread that another module left in a
    // single-threaded apartment, with RPC_E_CHANGED_MODE.
    const OtherAnswer fails{E_FAIL, "fails"};
    const OtherAnswer answersFalse{S_FALSE, "S_FALSE"};
    const OtherAnswer noMemory{E_OUTOFMEMORY, "fails"};
    const OtherAnswer invalidated{AUDCLNT_E_DEVICE_INVALIDATED, "fails"};
    const OtherAnswer notFound{E_NOTFOUND, "fails"};
    const OtherAnswer accessDenied{HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "fails"};
    static const std::vector<PlatformCall> calls = {
        {"CoInitialize", {{RPC_E_CHANGED_MODE, "fails"}, answersFalse}},
        {"CoInitializeEx", {{RPC_E_CHANGED_MODE, "fails"}, answersFalse}},
        {"CoUninitialize", {}},
        {"CoCreateInstance", {{REGDB_E_CLASSNOTREG, "fails"}, answersFalse}},
        {"new VolumeControl", {noMemory}},
        {"new AudioDeviceNotify", {noMemory}},
        {"new VolumeNotify", {noMemory}},
        {"new WindowRegistration", {noMemory}},
        {"new DeviceSet", {noMemory}},
        {"new DeviceText", {noMemory}},
        {"new DeviceList", {noMemory}},
        {"new ApplicationSet", {noMemory}},
        {"new SessionRecord", {noMemory}},
        {"new SessionCallback", {noMemory}},
        {"IMMDeviceEnumerator::AddRef", {}},
        {"IMMDeviceEnumerator::Release", {}},
        {"RegisterEndpointNotificationCallback", {fails, answersFalse}},
        {"UnregisterEndpointNotificationCallback", {notFound, answersFalse}},
        {"GetDefaultAudioEndpoint", {notFound, answersFalse}},
        {"GetDevice", {notFound, answersFalse}},
        {"EnumAudioEndpoints", {noMemory, answersFalse}},
        {"IMMDeviceCollection::GetCount", {fails, answersFalse}},
        {"IMMDeviceCollection::Item", {{E_INVALIDARG, "fails"}, answersFalse}},
        {"IMMDeviceCollection::Release", {}},
        {"IMMDevice::AddRef", {}},
        {"IMMDevice::Release", {}},
        {"QueryInterface", {{E_NOINTERFACE, "fails"}, answersFalse}},
        {"IMMEndpoint::GetDataFlow", {notFound, answersFalse}},
        {"GetId", {noMemory, answersFalse}},
        {"GetState", {notFound, answersFalse}},
        {"Activate", {invalidated, answersFalse}},
        {"OpenPropertyStore", {fails, answersFalse}},
        {"GetValue", {fails, answersFalse}},
        {"IPropertyStore::Release", {}},
        {"PropVariantClear", {}},
        {"IAudioEndpointVolume::Release", {}},
        {"RegisterControlChangeNotify", {fails, answersFalse}},
        {"UnregisterControlChangeNotify", {fails, answersFalse}},
        {"GetMute", {invalidated, answersFalse}},
        {"SetMute", {invalidated, answersFalse}},
        {"GetMasterVolumeLevelScalar", {invalidated, answersFalse}},
        {"SetMasterVolumeLevelScalar", {invalidated, answersFalse}},
        {"VolumeStepUp", {invalidated, answersFalse}},
        {"VolumeStepDown", {invalidated, answersFalse}},
        {"IAudioSessionManager2::Release", {}},
        {"GetSessionEnumerator", {invalidated, answersFalse}},
        {"RegisterSessionNotification", {invalidated, answersFalse}},
        {"UnregisterSessionNotification", {invalidated, answersFalse}},
        {"IAudioSessionEnumerator::GetCount", {invalidated, answersFalse}},
        {"GetSession", {{E_INVALIDARG, "fails"}, answersFalse}},
        {"IAudioSessionEnumerator::Release", {}},
        {"IAudioSessionControl::AddRef", {}},
        {"IAudioSessionControl::Release", {}},
        {"IsSystemSoundsSession", {invalidated}},
        {"IAudioSessionControl::GetState", {invalidated, answersFalse}},
        {"GetProcessId",
         {invalidated, answersFalse, {kNoSingleProcess, "AUDCLNT_S_NO_SINGLE_PROCESS"}}},
        {"RegisterAudioSessionNotification", {invalidated, answersFalse}},
        {"UnregisterAudioSessionNotification", {invalidated, answersFalse}},
        {"ISimpleAudioVolume::GetMasterVolume", {invalidated, answersFalse}},
        {"ISimpleAudioVolume::SetMasterVolume", {invalidated, answersFalse}},
        {"ISimpleAudioVolume::GetMute", {invalidated, answersFalse}},
        {"ISimpleAudioVolume::SetMute", {invalidated, answersFalse}},
        {"CreateEventW", {fails}},
        {"ResetEvent", {fails}},
        {"SetEvent", {fails}},
        {"WaitForSingleObject",
         {{static_cast<HRESULT>(WAIT_FAILED), "WAIT_FAILED"},
          {static_cast<HRESULT>(WAIT_TIMEOUT), "WAIT_TIMEOUT"}}},
        {"CloseHandle", {fails}},
        {"OpenProcess", {accessDenied}},
        {"QueryFullProcessImageNameW", {{HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), "fails"}}},
        {"RegisterWaitForSingleObject", {noMemory}},
        {"UnregisterWaitEx", {{HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), "fails"}}},
        {"PostMessageW", {fails}},
        {"TrySubmitThreadpoolCallback", {fails}},
    };
    return calls;
}

inline bool IsListedPlatformCall(const std::string& name) {
    for (const PlatformCall& call : EveryPlatformCall()) {
        if (name == call.name) {
            return true;
        }
    }
    return false;
}

}  // namespace ardune::testing
