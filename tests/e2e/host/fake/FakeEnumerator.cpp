/*
 * Answers a host's questions about audio devices from a fixed list of fakes, and tells registered
 * clients when a test changes something. A change is made first and then posted to the report
 * thread, where ReportToClients calls the clients, so one that asks back from its callback meets
 * the new state. One mutex guards the two defaults, the absent set, the clients and the
 * collections, while the switches that make calls fail or block are atomics. Device ids are copied
 * into each posted report; the enumerator itself is captured by pointer and has to outlive the
 * reports it posted.
 */
#include "FakeEnumerator.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "CallbackRules.h"

namespace e2e {

namespace {

// A capture device that the render switch reports in the multimedia role, which is not the
// microphone's: the library must not follow it.
const wchar_t kCaptureDeviceId[] = L"fake capture device";

// How long a GetDevice that needs the loader waits for its signal at most.
constexpr DWORD kLoaderGoTimeoutMs = 20000;

// The first match in list order wins, and null means that the list has no device of this flow.
// Presence and state play no part in the choice.
FakeDevice* FirstOf(const std::vector<FakeDevice*>& devices, EDataFlow flow) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [flow](FakeDevice* device) { return device->Flow() == flow; });
    return found != devices.end() ? *found : nullptr;
}

}  // namespace

// The defaults are picked from the member `devices`, since `knownDevices` has been moved from by
// then. That works because the header declares `devices` before `defaultDevice` and
// `defaultCapture`, and members are initialised in that order.
FakeEnumerator::FakeEnumerator(std::vector<FakeDevice*> knownDevices,
                               std::vector<FakeDevice*> absentDevices, ReportThread& reportThread)
    : CountedObject<IMMDeviceEnumerator>("device enumerator"),
      devices(std::move(knownDevices)),
      reports(reportThread),
      defaultDevice(FirstOf(devices, eRender)),
      defaultCapture(FirstOf(devices, eCapture)),
      absent(absentDevices.begin(), absentDevices.end()) {}

// A null device means that there is no default output: GetDefaultAudioEndpoint then answers "not
// found", and the clients are given a null id.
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
    // Both the id and the null test on `device` are settled by value here. The posted code
    // compares the pointer with null but does not follow it.
    const std::wstring id = device != nullptr ? device->Id() : std::wstring();
    reports.Post([this, flow, id, device] {
        const auto start = std::chrono::steady_clock::now();
        ReportToClients([&](IMMNotificationClient* client) {
            // With two clients, a render switch makes eight calls (three roles and the capture one
            // for each client) and a capture switch six. Either adds one to `defaultReports`.
            for (ERole role : {eConsole, eMultimedia, eCommunications}) {
                client->OnDefaultDeviceChanged(flow, role,
                                               device != nullptr ? id.c_str() : nullptr);
            }
            if (flow == eRender) {
                client->OnDefaultDeviceChanged(eCapture, eMultimedia, kCaptureDeviceId);
            }
        });
        // The time covers the whole round, with the copying of the client list and the Release
        // calls. After two switches of 100 and 200 microseconds, DefaultReportTimes gives 300 and
        // 2, a mean of 150 a switch.
        defaultReportMicroseconds += std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
        ++defaultReports;
    });
}

FakeEnumerator::ReportTimes FakeEnumerator::DefaultReportTimes() const {
    return {defaultReportMicroseconds.load(), defaultReports.load()};
}

// The state is captured by value, so each report carries the state of its own change even when the
// device has changed again before the report runs.
void FakeEnumerator::ChangeState(FakeDevice& device, DWORD state) {
    device.SetState(state);
    const std::wstring id = device.Id();
    reports.Post([this, id, state] {
        ReportToClients([&](IMMNotificationClient* client) {
            client->OnDeviceStateChanged(id.c_str(), state);
        });
    });
}

// Presence is the lack of an entry in `absent`. Adding a device that is already present changes
// nothing here, but is still reported.
void FakeEnumerator::AddDevice(FakeDevice& device) {
    {
        std::lock_guard<std::mutex> hold(lock);
        absent.erase(&device);
    }
    const std::wstring id = device.Id();
    reports.Post([this, id] {
        ReportToClients([&](IMMNotificationClient* client) { client->OnDeviceAdded(id.c_str()); });
    });
}

// The device stays in `devices` and is merely marked absent, so AddDevice can bring it back. The
// defaults are left as they are: a test that removes the default device and wants another has to
// call SetDefault too.
void FakeEnumerator::RemoveDevice(FakeDevice& device) {
    {
        std::lock_guard<std::mutex> hold(lock);
        absent.insert(&device);
    }
    ReportRemoved(device.Id());
}

void FakeEnumerator::ReportRemoved(const std::wstring& id) {
    reports.Post([this, id] {
        ReportToClients(
            [&](IMMNotificationClient* client) { client->OnDeviceRemoved(id.c_str()); });
    });
}

void FakeEnumerator::Rename(FakeDevice& device, std::wstring newName) {
    device.Properties().Rename(std::move(newName));
    ReportPropertyChanged(device, kFriendlyNameKey);
}

// The key is copied along with the id, because the caller's reference may be gone when the report
// runs.
void FakeEnumerator::ReportPropertyChanged(FakeDevice& device, const PROPERTYKEY& key) {
    const std::wstring id = device.Id();
    reports.Post([this, id, key] {
        ReportToClients([&](IMMNotificationClient* client) {
            client->OnPropertyValueChanged(id.c_str(), key);
        });
    });
}

std::size_t FakeEnumerator::CollectionCount() const {
    std::lock_guard<std::mutex> hold(lock);
    return collections.size();
}

// Collections stay in the list once handed out, so this can fall back to zero while
// CollectionCount keeps growing. Two collections with one outside reference and none give 1.
long FakeEnumerator::CollectionReferences() const {
    std::lock_guard<std::mutex> hold(lock);
    long held = 0;
    for (const auto& collection : collections) {
        held += collection->OutsideReferences();
    }
    return held;
}

// Takes no lock itself, since its callers already hold the mutex and a std::mutex must not be
// locked twice by one thread.
bool FakeEnumerator::Present(const FakeDevice* device) const {
    return absent.count(device) == 0;
}

FakeDevice* FakeEnumerator::DefaultOutput() const {
    std::lock_guard<std::mutex> hold(lock);
    return defaultDevice;
}

FakeDevice* FakeEnumerator::DefaultMicrophone() const {
    std::lock_guard<std::mutex> hold(lock);
    return defaultCapture;
}

bool FakeEnumerator::IsPresent(const FakeDevice& device) const {
    std::lock_guard<std::mutex> hold(lock);
    return Present(&device);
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
        // The copy lets clients register or unregister from inside a callback without disturbing
        // the loop. The extra reference keeps a client alive if it is unregistered before its
        // turn; it still gets this report.
        receivers = clients;
        for (IMMNotificationClient* client : receivers) {
            client->AddRef();
        }
    }
    for (IMMNotificationClient* client : receivers) {
        {
            InsideCallback inside(CallbackKind::Device);
            call(client);
        }
        client->Release();
    }
}

HRESULT FakeEnumerator::GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** endpoint) {
    if (endpoint == nullptr) {
        return E_POINTER;
    }
    *endpoint = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    // The role is ignored, as one device serves all roles. A flow of eAll has no default and ends
    // as "not found".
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

HRESULT FakeEnumerator::EnumAudioEndpoints(EDataFlow flow, DWORD stateMask,
                                           IMMDeviceCollection** found) {
    if (found == nullptr) {
        return E_POINTER;
    }
    *found = nullptr;
    // The mask needs at least one state bit and none outside DEVICE_STATEMASK_ALL (0xF): 0 and
    // 0x10 are both refused.
    if ((flow != eRender && flow != eCapture && flow != eAll) || stateMask == 0 ||
        (stateMask & ~static_cast<DWORD>(DEVICE_STATEMASK_ALL)) != 0) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> hold(lock);
    std::vector<FakeDevice*> matching;
    for (FakeDevice* device : devices) {
        if (Present(device) && (flow == eAll || device->Flow() == flow) &&
            (device->State() & stateMask) != 0) {
            matching.push_back(device);
        }
    }
    // The list keeps ownership of the collection, and QueryInterface adds the caller's reference.
    // The names count from 1 in the order of handing out.
    collections.push_back(std::make_unique<FakeDeviceCollection>(
        "device collection " + std::to_string(collections.size() + 1), std::move(matching)));
    return collections.back()->QueryInterface(__uuidof(IMMDeviceCollection),
                                              reinterpret_cast<void**>(found));
}

// A device that is present, in whatever state: the platform finds a disabled or unplugged
// device by its id too, and answers "element not found" for one it does not know.
HRESULT FakeEnumerator::GetDevice(LPCWSTR id, IMMDevice** device) {
    if (id == nullptr || device == nullptr) {
        return E_POINTER;
    }
    *device = nullptr;
    if (const HANDLE entered = blockInGetDevice.load()) {
        SetEvent(entered);
        Sleep(INFINITE);
    }
    // The exchange makes this happen once: later calls find null and go on. NeedLoaderInGetDevice
    // stores `loaderGo` before `loaderEntered`, so whoever takes the event here also finds the
    // handle to wait for.
    if (const HANDLE entered = loaderEntered.exchange(nullptr)) {
        SetEvent(entered);
        WaitForSingleObject(loaderGo.load(), kLoaderGoTimeoutMs);
        HMODULE module = nullptr;
        // With flags of 0 the call adds a reference to the module, which FreeLibrary gives back.
        if (GetModuleHandleExW(0, L"kernel32.dll", &module)) {
            FreeLibrary(module);
        }
    }
    // Read before the lock is taken: a caller's bad id faults here with nothing held.
    const std::wstring wanted(id);
    std::lock_guard<std::mutex> hold(lock);
    for (FakeDevice* known : devices) {
        if (known->Id() == wanted && Present(known)) {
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
    // AddRef is the client's own code, so it runs before the lock is taken. A client registered
    // twice has two entries and two references, and is told twice of each change; each
    // unregistering takes away one.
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
    // Release may destroy the client, whose destructor may call the enumerator again. With the
    // mutex still held, that call would deadlock.
    hold.unlock();
    client->Release();
    return S_OK;
}

}  // namespace e2e
