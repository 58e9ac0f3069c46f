// The fake audio system's device enumerator: the object that the DLL's CoCreateInstance receives.
// It knows the devices, which of them are present (a device that is absent is unknown to it, as
// one never plugged in or removed), which ones are the default output and the default microphone,
// and the registered notification clients, to which it reports device changes on the report
// thread. It keeps every collection of devices it hands out, to count their references.
#pragma once

#include <windows.h>

#include <mmdeviceapi.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CountedObject.h"
#include "FakeDevice.h"
#include "FakeDeviceCollection.h"
#include "ReportThread.h"

namespace e2e {

class FakeEnumerator : public CountedObject<IMMDeviceEnumerator> {
  public:
    // Every device of the fake, in the order in which the enumerator lists them; those in
    // `absent` are not present until added.
    FakeEnumerator(std::vector<FakeDevice*> devices, std::vector<FakeDevice*> absent,
                   ReportThread& reports);

    // Makes the device the default output for every role; `reported` tells the clients, as the
    // platform does for every role in turn, and for the capture flow as well.
    void SetDefault(FakeDevice* device, bool reported);
    // Makes the capture device (or none) the default microphone for every role; `reported` tells
    // the clients for every role in turn, as the platform does, and nothing of the render flow.
    void SetDefaultCapture(FakeDevice* device, bool reported);
    // Changes a device's state and tells the clients.
    void ChangeState(FakeDevice& device, DWORD state);
    // Makes an absent device present, in the state it has, and tells the clients.
    void AddDevice(FakeDevice& device);
    // Makes a device absent, so that nothing finds it any more, and tells the clients.
    void RemoveDevice(FakeDevice& device);
    // Tells the clients that a device of this id was removed, whether the fake has one or not.
    void ReportRemoved(const std::wstring& id);
    // Gives the device a new friendly name and tells the clients that the name changed.
    void Rename(FakeDevice& device, std::wstring newName);
    // Tells the clients that another property of the device changed.
    void ReportPropertyChanged(FakeDevice& device, const PROPERTYKEY& key);
    std::size_t ClientCount() const;
    // The default output and the default microphone (either may be null), and whether a device
    // is present, as the enumerator answers them now.
    FakeDevice* DefaultOutput() const;
    FakeDevice* DefaultMicrophone() const;
    bool IsPresent(const FakeDevice& device) const;
    // The collections handed out so far, and the references others still hold on them.
    std::size_t CollectionCount() const;
    long CollectionReferences() const;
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

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD stateMask,
                                                 IMMDeviceCollection** found) override;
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
    bool Present(const FakeDevice* device) const;  // with the lock held

    const std::vector<FakeDevice*> devices;
    ReportThread& reports;
    mutable std::mutex lock;
    FakeDevice* defaultDevice;
    FakeDevice* defaultCapture;
    std::vector<IMMNotificationClient*> clients;  // each holds a reference
    std::set<const FakeDevice*> absent;
    std::vector<std::unique_ptr<FakeDeviceCollection>> collections;
    std::atomic<bool> refuseUnregistering{false};
    std::atomic<HANDLE> blockInGetDevice{nullptr};
    std::atomic<long long> defaultReportMicroseconds{0};
    std::atomic<long> defaultReports{0};
    std::atomic<HANDLE> loaderEntered{nullptr};
    std::atomic<HANDLE> loaderGo{nullptr};
};

}  // namespace e2e
