/*
 * Counts the default-output changes that Wine announces, and drives a switch until one is
 * announced. The constructor registers a counter with Wine's enumerator, Wine's callbacks raise
 * its count, and SwitchDefaultOutput polls that count after writing the registry value. The
 * destructor unregisters the counter before deleting it.
 */
#include "WineReports.h"

#include "Check.h"
#include "WineAudio.h"
#include "fake/CountedObject.h"

namespace e2e {

namespace {
constexpr DWORD kReportTimeoutMs = 4000;
constexpr int kSwitchAttempts = 6;
}  // namespace

class WineReports::Counter : public CountedObject<IMMNotificationClient> {
  public:
    Counter() : CountedObject<IMMNotificationClient>("report counter") {}

    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override {
        if (flow == eRender && role == eMultimedia) {
            // Wine announces a change once for each role, so only the multimedia one is counted,
            // or a single switch would count several times.
            ++defaultOutputReports;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override {
        return S_OK;
    }

    // Atomic because Wine's notification thread raises it while the scenario's thread polls it.
    std::atomic<long> defaultOutputReports{0};
};

WineReports::WineReports() : counter(new Counter()) {
    CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                     __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator));
    if (Check(enumerator != nullptr, "Wine's device enumerator for the report counter")) {
        Check(SUCCEEDED(enumerator->RegisterEndpointNotificationCallback(counter)),
              "registering the report counter");
    }
}

WineReports::~WineReports() {
    if (enumerator != nullptr) {
        enumerator->UnregisterEndpointNotificationCallback(counter);
        enumerator->Release();
    }
    // Looked at only after unregistering and releasing the enumerator, when Wine should hold
    // nothing; the delete that follows does not wait for references.
    CheckEqual(counter->OutsideReferences(), 0, "references Wine kept on the report counter");
    delete counter;
}

long WineReports::DefaultOutputReports() const {
    return counter->defaultOutputReports.load();
}

std::wstring WineReports::SwitchDefaultOutput(const std::wstring& preferred,
                                              const std::wstring& fallback) {
    for (int attempt = 0; attempt < kSwitchAttempts; ++attempt) {
        // Even attempts write `preferred` and odd ones `fallback`, so that each retry changes the
        // value again.
        const std::wstring& device = attempt % 2 == 0 ? preferred : fallback;
        // Read before the registry is written, so that a report arriving at once still counts as
        // new.
        const long before = DefaultOutputReports();
        SetWineDefaultOutput(device);
        for (DWORD waited = 0; waited < kReportTimeoutMs; waited += 20) {
            if (DefaultOutputReports() > before) {
                return device;
            }
            Sleep(20);
        }
        Note("Wine did not report the switch to " + Narrow(device) + "; trying again");
    }
    return std::wstring();
}

}  // namespace e2e
