// The fake audio system's device enumerator: the object that the DLL's CoCreateInstance receives.
// It knows the devices, which ones are the default output and the default microphone, and the
// registered notification clients, to which it reports device changes on the report thread.
#pragma once

#include <windows.h>

#include <mmdeviceapi.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "CountedObject.h"
#include "FakeDevice.h"
#include "ReportThread.h"

namespace e2e {

class FakeEnumerator : public CountedObject<IMMDeviceEnumerator> {
  public:
    FakeEnumerator(std::vector<FakeDevice*> devices, ReportThread& reports);

    // Makes the device the default output for every role; `reported` tells the clients, as the
    // platform does for every role in turn, and for the capture flow as well.
    void SetDefault(FakeDevice* device, bool reported);
    // Makes the capture device (or none) the default microphone for every role; `reported` tells
    // the clients for every role in turn, as the platform does, and nothing of the render flow.
    void SetDefaultCapture(FakeDevice* device, bool reported);
    // Changes a device's state and tells the clients.
    void ChangeState(FakeDevice& device, DWORD state);
    std::size_t ClientCount() const;
    // From now on, UnregisterEndpointNotificationCallback fails and keeps the client registered,
    // as a platform may.
    void RefuseUnregistering() { refuseUnregistering = true; }
    // From now on, GetDevice signals `entered` and never returns: the report thread that calls
    // it stays inside the DLL's report until the process ends.
    void BlockInGetDevice(HANDLE entered) { blockInGetDevice = entered; }
    // The next GetDevice signals `entered`, waits until `go` is signalled and then asks the loader
    // for a module, which takes the loader's lock, before it answers as usual: a report in flight
    // that needs what a thread inside a DllMain holds.
    void NeedLoaderInGetDevice(HANDLE entered, HANDLE go) {
        loaderGo = go;
        loaderEntered = entered;
    }

    // How long the clients took over the default-device reports so far, in all, and how many
    // reports (each the calls of one switch to every client).
    struct ReportTimes {
        long long microseconds = 0;
        long reports = 0;
    };
    ReportTimes DefaultReportTimes() const;

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role,
                                                      IMMDevice** endpoint) override;
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) override;
    HRESULT STDMETHODCALLTYPE
    RegisterEndpointNotificationCallback(IMMNotificationClient* client) override;
    HRESULT STDMETHODCALLTYPE
    UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override;

  private:
    template <typename Call>
    void ReportToClients(Call call);
    void ReportDefault(EDataFlow flow, FakeDevice* device);

    const std::vector<FakeDevice*> devices;
    ReportThread& reports;
    mutable std::mutex lock;
    FakeDevice* defaultDevice;
    FakeDevice* defaultCapture;
    std::vector<IMMNotificationClient*> clients;  // each holds a reference
    std::atomic<bool> refuseUnregistering{false};
    std::atomic<HANDLE> blockInGetDevice{nullptr};
    std::atomic<long long> defaultReportMicroseconds{0};
    std::atomic<long> defaultReports{0};
    std::atomic<HANDLE> loaderEntered{nullptr};
    std::atomic<HANDLE> loaderGo{nullptr};
};

}  // namespace e2e
