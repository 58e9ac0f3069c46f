// An audio system of the host's own, with three render devices and two capture devices (the first
// of each the default), each with a friendly name, and a fourth render device that is absent until
// a scenario adds it (a headset plugged in for the first time). Every device has its audio
// sessions, which a scenario adds (FakeDevice::Sessions), for the processes that it starts. While
// it is installed, Wine's COM run time hands its enumerator to every CoCreateInstance of the device
// enumerator's class on the installing thread's apartment, the DLL's included: the shipped DLL then
// runs the paths that Wine's own audio system never takes (setting and stepping the level, volume
// reports, device state changes, audio sessions), against objects whose every reference is
// counted, and whose every text handed out for the DLL to free is watched until it is freed. What
// the DLL does inside the fake's callbacks is held to the platform's rules (CallbackRules.h).
#pragma once

#include <windows.h>

#include <memory>

#include "FakeDevice.h"
#include "FakeEndpointVolume.h"
#include "FakeEnumerator.h"
#include "ReportThread.h"

namespace e2e {

class FakeClassFactory;

// The devices' friendly names; one that is not ASCII shows that UTF-16 passes through whole.
inline constexpr const wchar_t* kFirstName = L"Speakers (Fake Audio)";
inline constexpr const wchar_t* kSecondName = L"Headphones (Fake Audio)";
inline constexpr const wchar_t* kThirdName = L"Digital Output (Fake Audio)";
inline constexpr const wchar_t* kFourthName = L"USB Headset (Fake Audio)";
inline constexpr const wchar_t* kFirstMicrophoneName = L"Microphone (F\u00E4ke Audio \u266A)";
inline constexpr const wchar_t* kSecondMicrophoneName = L"Headset Microphone (Fake Audio)";

class FakeAudio {
  public:
    // Registers the class object; the calling thread must have initialised COM, and the DLL
    // must be initialised on the same thread to find it.
    FakeAudio();
    // Revokes it; every report still queued is delivered first. A breach of the platform's rules
    // that is still recorded then fails the scenario.
    ~FakeAudio();
    FakeAudio(const FakeAudio&) = delete;
    FakeAudio& operator=(const FakeAudio&) = delete;

    bool Installed() const { return registration != 0; }
    FakeDevice& First() { return first; }
    FakeDevice& Second() { return second; }
    FakeDevice& Third() { return third; }
    FakeDevice& Fourth() { return fourth; }
    FakeDevice& FirstMicrophone() { return firstMicrophone; }
    FakeDevice& SecondMicrophone() { return secondMicrophone; }
    FakeEnumerator& Enumerator() { return enumerator; }

    // Waits until every report made so far has reached the DLL.
    void WaitForReports() { reports->WaitUntilIdle(); }
    // After the DLL's teardown: every reference it took on the fake's objects given back, no
    // callback or client of its left registered, and no breach of the platform's rules recorded.
    void CheckEverythingGivenBack();

  private:
    static void CheckNoBreaches();

    std::unique_ptr<ReportThread> reports;
    FakeEndpointVolume firstVolume;
    FakeEndpointVolume secondVolume;
    FakeEndpointVolume firstMicrophoneVolume;
    FakeEndpointVolume secondMicrophoneVolume;
    FakeDevice first;
    FakeDevice second;
    FakeEndpointVolume thirdVolume;
    FakeDevice third;
    FakeEndpointVolume fourthVolume;
    FakeDevice fourth;
    FakeDevice firstMicrophone;
    FakeDevice secondMicrophone;
    FakeEnumerator enumerator;
    std::unique_ptr<FakeClassFactory> factory;
    DWORD registration = 0;
};

}  // namespace e2e
