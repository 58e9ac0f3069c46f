// The DLL beside hosts that call without a pause, against the fake audio system: what switches
// replace goes back soon after each switch, whatever the hosts do; and, for the benchmarks, how
// long a default-device report takes inside the DLL beside eight busy host threads and beside
// idle ones, measured in turns within one process.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <thread>
#include <vector>

#include "Ardune.h"
#include "ArduneLibrary.h"
#include "Check.h"
#include "Scenarios.h"
#include "fake/FakeSetUp.h"

namespace e2e {

namespace {

constexpr int kBusyHosts = 8;

// Host threads that call the volume exports without a pause for as long as they live, straight
// through the export table as a host's own code would (the harness's checked calls allocate,
// and the heap's lock would then be what is measured).
class BusyHosts {
  public:
    BusyHosts(ArduneLibrary& library, int count) {
        using GetLevel = int(ARDUNE_CALL*)(unsigned*);
        using GetMute = int(ARDUNE_CALL*)(int*);
        const auto getLevel = reinterpret_cast<GetLevel>(
            reinterpret_cast<void*>(GetProcAddress(library.Module(), "Ardune_GetVolumeLevel")));
        const auto getMute = reinterpret_cast<GetMute>(
            reinterpret_cast<void*>(GetProcAddress(library.Module(), "Ardune_GetMute")));
        if (!Check(getLevel != nullptr && getMute != nullptr, "the busy hosts' exports")) {
            return;
        }
        for (int t = 0; t < count; ++t) {
            threads.emplace_back([this, getLevel, getMute] {
                unsigned level = 0;
                int mute = 0;
                while (!stop.load()) {
                    getLevel(&level);
                    getMute(&mute);
                }
            });
        }
    }
    ~BusyHosts() {
        stop.store(true);
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    BusyHosts(const BusyHosts&) = delete;
    BusyHosts& operator=(const BusyHosts&) = delete;

  private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

// The references that the DLL holds on the fake's render devices and their volume controls.
long HeldOnOutputs(FakeAudio& audio) {
    long held = 0;
    for (FakeDevice* device : {&audio.First(), &audio.Second(), &audio.Third()}) {
        held += device->OutsideReferences() + device->Volume().OutsideReferences();
    }
    return held;
}

// Waits until the DLL holds no more than `steady` references on the outputs; false when it
// still held more after the arrival timeout.
bool GivenBackWithinTimeout(FakeAudio& audio, long steady) {
    const ULONGLONG until = GetTickCount64() + kArrivalTimeoutMs;
    while (HeldOnOutputs(audio) > steady) {
        if (GetTickCount64() > until) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

FakeDevice& SwitchTarget(FakeAudio& audio, int switchIndex) {
    return switchIndex % 2 == 0 ? audio.Second() : audio.First();
}

// 200 switches beside eight host threads calling without a pause: after each, everything it
// replaced is given back within the arrival timeout, so that at no moment more than one
// switch's references are held.
void SwitchesBesideBusyHosts() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    CheckEqual(library.Init(), 1, "Init with the fake audio system");
    const long steady = HeldOnOutputs(fake.audio);
    {
        const BusyHosts hosts(library, kBusyHosts);
        for (int i = 0; i < 200; ++i) {
            fake.audio.Enumerator().SetDefault(&SwitchTarget(fake.audio, i), true);
            fake.audio.WaitForReports();
            if (!Check(GivenBackWithinTimeout(fake.audio, steady),
                       "what switch " + std::to_string(i) + " replaced was given back")) {
                break;
            }
        }
    }
    unsigned level = 0;
    CheckEqual(library.GetVolumeLevel(&level), 1, "GetVolumeLevel after the switches");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

// Makes `switches` switches now and adds how long each one's report took inside the DLL, in
// microseconds, to `durations`.
void TimeReports(FakeAudio& audio, int switches, int& made, std::vector<double>& durations) {
    for (int i = 0; i < switches; ++i, ++made) {
        const FakeEnumerator::ReportTimes before = audio.Enumerator().DefaultReportTimes();
        audio.Enumerator().SetDefault(&SwitchTarget(audio, made), true);
        audio.WaitForReports();
        const FakeEnumerator::ReportTimes after = audio.Enumerator().DefaultReportTimes();
        if (after.reports == before.reports + 1) {
            durations.push_back(static_cast<double>(after.microseconds - before.microseconds));
        }
    }
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// For the benchmarks: the same switches in turns beside idle hosts and beside eight busy ones,
// so that both figures come from the same process, machine load and DLL. Prints the median
// report of each; only the switches' being followed is checked.
void ReportsBesideBusyHosts() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    CheckEqual(library.Init(), 1, "Init with the fake audio system");
    constexpr int kTurns = 20;
    constexpr int kSwitchesPerTurn = 50;
    std::vector<double> idle;
    std::vector<double> busy;
    int made = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        TimeReports(fake.audio, kSwitchesPerTurn, made, idle);
        const BusyHosts hosts(library, kBusyHosts);
        TimeReports(fake.audio, kSwitchesPerTurn, made, busy);
    }
    CheckEqual(static_cast<int>(idle.size() + busy.size()), made, "every switch's report timed");
    unsigned level = 0;
    CheckEqual(library.GetVolumeLevel(&level), 1, "GetVolumeLevel after the switches");
    const double idleMedian = Median(idle);
    const double busyMedian = Median(busy);
    std::printf(
        "report (median of %d): %.1f us beside idle hosts, %.1f us beside %d busy hosts, "
        "ratio %.2f\n",
        made / 2, idleMedian, busyMedian, kBusyHosts,
        idleMedian > 0.0 ? busyMedian / idleMedian : 0.0);
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

const Scenario kScenarios[] = {
    {"fake-switches-beside-busy-hosts", &SwitchesBesideBusyHosts},
    {"bench-reports-beside-busy-hosts", &ReportsBesideBusyHosts, 120000},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* LoadScenarios() {
    return kScenarios;
}

}  // namespace e2e
