// Wine's own reports of a new default device, counted by a notification client of the host's
// registered with Wine's enumerator beside the DLL's. Wine's notification thread notices a new
// registry value only once it has started and read the current defaults, which takes a while
// after the first registration and longer on a busy machine; with this count a scenario knows
// how many reports Wine made, rather than guessing how long to wait.
#pragma once

#include <windows.h>

#include <mmdeviceapi.h>

#include <atomic>
#include <string>

namespace e2e {

// Wine's notification thread watches the registry only some time after the first client has
// registered; waiting this long before the first switch makes one that goes unnoticed rare.
constexpr DWORD kWineWatchDelayMs = 1500;

class WineReports {
  public:
    // Registers the counter; the calling thread must have initialised COM.
    WineReports();
    ~WineReports();
    WineReports(const WineReports&) = delete;
    WineReports& operator=(const WineReports&) = delete;

    // Reports of a new default output device for the multimedia role, the one the DLL follows.
    long DefaultOutputReports() const;

    // Switches Wine's default output until Wine reports it: to `preferred`, and when no report
    // comes in time, back to `fallback` and so on. Returns the device that Wine reported last,
    // or empty when it reported none.
    std::wstring SwitchDefaultOutput(const std::wstring& preferred, const std::wstring& fallback);

  private:
    class Counter;
    IMMDeviceEnumerator* enumerator = nullptr;
    Counter* counter = nullptr;
};

}  // namespace e2e
