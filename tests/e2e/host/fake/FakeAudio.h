// An audio system of the host's own, with three render devices. While it is installed, Wine's COM
// run time hands its enumerator to every CoCreateInstance of the device enumerator's class on
// the installing thread's apartment, the DLL's included: the shipped DLL then runs the paths that
// Wine's own audio system never takes (setting and stepping the level, volume reports, device
// state changes), against objects whose every reference is counted.
#pragma once

#include <windows.h>

#include <memory>

#include "FakeDevice.h"
#include "FakeEndpointVolume.h"
#include "FakeEnumerator.h"
#include "ReportThread.h"

namespace e2e {

class FakeClassFactory;

class FakeAudio {
  public:
    // Registers the class object; the calling thread must have initialised COM, and the DLL
    // must be initialised on the same thread to find it.
    FakeAudio();
    // Revokes it; every report still queued is delivered first.
    ~FakeAudio();
    FakeAudio(const FakeAudio&) = delete;
    FakeAudio& operator=(const FakeAudio&) = delete;

    bool Installed() const { return registration != 0; }
    FakeDevice& First() { return first; }
    FakeDevice& Second() { return second; }
    FakeDevice& Third() { return third; }
    FakeEnumerator& Enumerator() { return enumerator; }

    // Waits until every report made so far has reached the DLL.
    void WaitForReports() { reports->WaitUntilIdle(); }
    // After the DLL's teardown: every reference it took on the fake's objects given back, and
    // no callback or client of its left registered.
    void CheckEverythingGivenBack();

  private:
    std::unique_ptr<ReportThread> reports;
    FakeEndpointVolume firstVolume;
    FakeEndpointVolume secondVolume;
    FakeDevice first;
    FakeDevice second;
    FakeEndpointVolume thirdVolume;
    FakeDevice third;
    FakeEnumerator enumerator;
    std::unique_ptr<FakeClassFactory> factory;
    DWORD registration = 0;
};

}  // namespace e2e
