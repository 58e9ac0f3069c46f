#include "FakeEnumerator.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace e2e {

namespace {

// A capture device that the render switch reports in the multimedia role, which is not the
// microphone's: the library must not follow it.
const wchar_t kCaptureDeviceId[] = L"fake capture device";

// How long a GetDevice that needs the loader waits for its signal at most.
constexpr DWORD kLoaderGoTimeoutMs = 20000;

FakeDevice* FirstOf(const std::vector<FakeDevice*>& devices, EDataFlow flow) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [flow](FakeDevice* device) { return device->Flow() == flow; });
    return found != devices.end() ? *found : nullptr;
}

}  // namespace

FakeEnumerator::FakeEnumerator(std::vector<FakeDevice*> knownDevices, ReportThread& reportThread)
    : CountedObject<IMMDeviceEnumerator>("device enumerator"),
      devices(std::move(knownDevices)),
      reports(reportThread),
      defaultDevice(FirstOf(devices, eRender)),
      defaultCapture(FirstOf(devices, eCapture)) {}

void FakeEnumerator::SetDefault(FakeDevice* device, bool reported) {
    {
        std::lock_guard<std::mutex> hold(lock);
        defaultDevice = device;
    }
    if (reported) {
        ReportDefault(eRender, device);
    }
}

void FakeEnumerator::SetDefaultCapture(FakeDevice* device, bool reported) {
    {
        std::lock_guard<std::mutex> hold(lock);
        defaultCapture = device;
    }
    if (reported) {
        ReportDefault(eCapture, device);
    }
}

// The new default of `flow` in every role, as the platform reports a switch; a render switch
// also reports a capture device in a role that is not the microphone's.
void FakeEnumerator::ReportDefault(EDataFlow flow, FakeDevice* device) {
    const std::wstring id = device != nullptr ? device->Id() : std::wstring();
    reports.Post([this, flow, id, device] {
        const auto start = std::chrono::steady_clock::now();
        ReportToClients([&](IMMNotificationClient* client) {
            for (ERole role : {eConsole, eMultimedia, eCommunications}) {
                client->OnDefaultDeviceChanged(flow, role,
                                               device != nullptr ? id.c_str() : nullptr);
            }
            if (flow == eRender) {
                client->OnDefaultDeviceChanged(eCapture, eMultimedia, kCaptureDeviceId);
            }
        });
        defaultReportMicroseconds += std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
        ++defaultReports;
    });
}

FakeEnumerator::ReportTimes FakeEnumerator::DefaultReportTimes() const {
    return {defaultReportMicroseconds.load(), defaultReports.load()};
}

void FakeEnumerator::ChangeState(FakeDevice& device, DWORD state) {
    device.SetState(state);
    const std::wstring id = device.Id();
    reports.Post([this, id, state] {
        ReportToClients([&](IMMNotificationClient* client) {
            client->OnDeviceStateChanged(id.c_str(), state);
        });
    });
}

std::size_t FakeEnumerator::ClientCount() const {
    std::lock_guard<std::mutex> hold(lock);
    return clients.size();
}

// Runs on the report thread, with no lock held while a client runs.
template <typename Call>
void FakeEnumerator::ReportToClients(Call call) {
    std::vector<IMMNotificationClient*> receivers;
    {
        std::lock_guard<std::mutex> hold(lock);
        receivers = clients;
        for (IMMNotificationClient* client : receivers) {
            client->AddRef();
        }
    }
    for (IMMNotificationClient* client : receivers) {
        call(client);
        client->Release();
    }
}

HRESULT FakeEnumerator::GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** endpoint) {
    if (endpoint == nullptr) {
        return E_POINTER;
    }
    *endpoint = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    FakeDevice* const found = flow == eRender    ? defaultDevice
                              : flow == eCapture ? defaultCapture
                                                 : nullptr;
    if (found == nullptr) {
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    found->AddRef();
    *endpoint = found;
    return S_OK;
}

HRESULT FakeEnumerator::GetDevice(LPCWSTR id, IMMDevice** device) {
    if (id == nullptr || device == nullptr) {
        return E_POINTER;
    }
    *device = nullptr;
    if (const HANDLE entered = blockInGetDevice.load()) {
        SetEvent(entered);
        Sleep(INFINITE);
    }
    if (const HANDLE entered = loaderEntered.exchange(nullptr)) {
        SetEvent(entered);
        WaitForSingleObject(loaderGo.load(), kLoaderGoTimeoutMs);
        HMODULE module = nullptr;
        if (GetModuleHandleExW(0, L"kernel32.dll", &module)) {
            FreeLibrary(module);
        }
    }
    for (FakeDevice* known : devices) {
        if (known->Id() == id) {
            known->AddRef();
            *device = known;
            return S_OK;
        }
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

HRESULT FakeEnumerator::RegisterEndpointNotificationCallback(IMMNotificationClient* client) {
    if (client == nullptr) {
        return E_POINTER;
    }
    client->AddRef();
    std::lock_guard<std::mutex> hold(lock);
    clients.push_back(client);
    return S_OK;
}

HRESULT FakeEnumerator::UnregisterEndpointNotificationCallback(IMMNotificationClient* client) {
    if (refuseUnregistering) {
        return E_FAIL;
    }
    std::unique_lock<std::mutex> hold(lock);
    const auto found = std::find(clients.begin(), clients.end(), client);
    if (found == clients.end()) {
        return E_INVALIDARG;
    }
    clients.erase(found);
    hold.unlock();
    client->Release();
    return S_OK;
}

}  // namespace e2e
