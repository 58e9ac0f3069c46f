// The C++ wrapper (include/Ardune.hpp) against the simulated platform: that its objects start
// and tear down the library, the last of several owners alone tearing it down, register and
// unregister, and read what the device holds, on the output or on the microphone as asked, or on
// a device by its id; how it reads the lists of devices and of applications, over stand-ins for
// the exports, and how it takes the applications' messages apart.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Ardune.hpp"
#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

constexpr unsigned int kVolumeMessage = 0x8101;
constexpr unsigned int kApplicationListMessage = 0x8102;

using CppWrapper = SimulatedPlatformTest;

TEST_F(CppWrapper, TheLibraryLivesAsLongAsTheObject) {
    sim.AddDefaultRenderDevice();
    sim.SetEndpoint(L"render-1", 0.35f, TRUE);
    {
        const Library library;
        ASSERT_TRUE(library);
        const std::optional<VolumeState> state = library.state();
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->level, 35u);
        EXPECT_TRUE(state->muted);
    }
    unsigned int level = 0;
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 0) << "the destructor did not tear the library down";
}

// Whether the library is still started, told by a read that only a torn-down library refuses.
bool LibraryIsStarted() {
    unsigned int level = 0;
    return Ardune_GetVolumeLevel(&level) == 1 || LastResult() != ARDUNE_E_NOT_INITIALISED;
}

// Two owners, made in turn and let go in either order: the first to go leaves the other working,
// whichever kind of start each made; the last to go tears the library down.
TEST_F(CppWrapper, OnlyTheLastOwnerTearsTheLibraryDown) {
    struct OrderCase {
        const char* name;
        bool firstWithWindow;
        bool secondWithWindow;
        bool firstGoesFirst;
    };
    const OrderCase cases[] = {
        {"a helper's Library goes while the host's lives", false, false, false},
        {"the host's Library goes while a helper's lives", false, false, true},
        {"a helper's goes while the host's, with a window, lives", true, false, false},
        {"a second with a window goes while the first lives", false, true, false},
    };
    sim.AddDefaultRenderDevice();
    sim.SetEndpoint(L"render-1", 0.35f, FALSE);
    HWND window = sim.CreateWindow();
    const auto make = [window](bool withWindow) {
        return withWindow ? std::optional<Library>(std::in_place, window, 0x8001u)
                          : std::optional<Library>(std::in_place);
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Library> first = make(c.firstWithWindow);
        std::optional<Library> second = make(c.secondWithWindow);
        ASSERT_TRUE(*first && *second);
        std::optional<Library>& goesFirst = c.firstGoesFirst ? first : second;
        std::optional<Library>& staying = c.firstGoesFirst ? second : first;
        goesFirst.reset();
        EXPECT_TRUE(*staying) << "the object that stays still tests true";
        EXPECT_EQ(staying->level(), std::optional<unsigned int>(35u))
            << "the first owner to go tore the library down under the other";
        staying.reset();
        EXPECT_FALSE(LibraryIsStarted()) << "the last owner did not tear the library down";
    }
}

// A Library that could not start owns nothing: the one that starts next is the only owner, and
// its going tears the library down.
TEST_F(CppWrapper, AFailedStartIsNoOwner) {
    sim.AddDefaultRenderDevice();
    sim.Fail("CoCreateInstance", REGDB_E_CLASSNOTREG, 0, 1);
    std::optional<Library> failed(std::in_place);
    ASSERT_FALSE(*failed);
    EXPECT_EQ(LastResult(), static_cast<int>(REGDB_E_CLASSNOTREG)) << "the reason was lost";
    {
        const Library library;
        ASSERT_TRUE(library);
        failed.reset();
        EXPECT_TRUE(library.level().has_value()) << "the failed one's going tore the library down";
    }
    EXPECT_FALSE(LibraryIsStarted()) << "the failed one was counted as an owner";
}

// A move hands the ownership over: the object moved from owns nothing and its going changes
// nothing; an assignment lets go of what the target owned, tearing down only for the last owner.
TEST_F(CppWrapper, AMoveHandsTheOwnershipOver) {
    sim.AddDefaultRenderDevice();
    std::optional<Library> source(std::in_place);
    std::optional<Library> target(std::move(*source));
    EXPECT_FALSE(*source);
    ASSERT_TRUE(*target);
    source.reset();
    EXPECT_TRUE(target->level().has_value()) << "the moved-from object tore the library down";

    Library other;
    ASSERT_TRUE(other);
    other = std::move(*target);  // two owners become one
    EXPECT_FALSE(*target);
    EXPECT_TRUE(other);
    target.reset();
    EXPECT_TRUE(other.level().has_value());
    Library& same = other;
    other = std::move(same);  // a move onto itself keeps the ownership
    EXPECT_TRUE(other);
    EXPECT_TRUE(LibraryIsStarted());

    Library last(std::move(other));
    last = std::move(other);  // the last owner lets go, for an object that owns nothing
    EXPECT_FALSE(last);
    EXPECT_FALSE(LibraryIsStarted()) << "the assignment kept the ownership it replaced";
}

// Helpers on other threads start and let go of Libraries of their own, all at once, while the
// host's lives: every helper's read works, and so does the host's afterwards.
TEST_F(CppWrapper, OwnersOnManyThreadsCount) {
    sim.AddDefaultRenderDevice();
    sim.SetEndpoint(L"render-1", 0.35f, FALSE);
    const Library host;
    ASSERT_TRUE(host);
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    std::atomic<int> failedReads{0};
    std::vector<std::thread> helpers;
    for (int t = 0; t < kThreads; ++t) {
        helpers.emplace_back([&failedReads] {
            for (int round = 0; round < kRounds; ++round) {
                const Library helper;
                if (!helper || helper.level() != std::optional<unsigned int>(35u)) {
                    failedReads.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
    EXPECT_EQ(failedReads.load(), 0) << "a helper's Library was torn down under it";
    EXPECT_EQ(host.level(), std::optional<unsigned int>(35u)) << "a helper tore the host's down";
}

TEST_F(CppWrapper, ReadsAreEmptyWithoutADevice) {
    const Library library;
    ASSERT_TRUE(library);  // a machine without an output device still initialises
    EXPECT_FALSE(library.level().has_value());
    EXPECT_FALSE(library.muted().has_value());
    EXPECT_FALSE(library.state().has_value());
    EXPECT_FALSE(library.setMuted(true));
}

TEST_F(CppWrapper, ChangesReachTheDevice) {
    sim.AddDefaultRenderDevice();
    const Library library;
    EXPECT_TRUE(library.setLevel(40));
    EXPECT_FALSE(library.setLevel(101));
    EXPECT_EQ(library.level(), std::optional<unsigned int>(40u));
    EXPECT_TRUE(library.setMuted(true));
    EXPECT_EQ(sim.Endpoint(L"render-1").mute, TRUE);
    EXPECT_TRUE(library.setMuted(false));
    EXPECT_EQ(sim.Endpoint(L"render-1").mute, FALSE);
}

TEST_F(CppWrapper, TheRegistrationLivesAsLongAsTheObject) {
    sim.AddDefaultRenderDevice();
    HWND window = sim.CreateWindow();
    const Library library;
    {
        const Registration registration(library, window, kVolumeMessage);
        ASSERT_TRUE(registration);
        sim.ChangeVolume(L"render-1", 0.5f, TRUE);
        sim.WaitForNotifications();
        const auto messages = sim.TakeMessages(window);
        ASSERT_EQ(messages.size(), 1u);
        const VolumeState decoded = DecodeVolumeMessage(messages[0].wParam);
        EXPECT_EQ(decoded.level, 50u);
        EXPECT_TRUE(decoded.muted);
    }
    sim.ChangeVolume(L"render-1", 0.6f, FALSE);
    sim.WaitForNotifications();
    EXPECT_TRUE(sim.TakeMessages(window).empty()) << "the destructor did not unregister";
}

// Each member reaches the side it is asked for, and that side alone.
TEST_F(CppWrapper, TheDeviceChoosesTheSide) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"capture-1", eCapture);
    sim.SetDefaultForAllRoles(eCapture, L"capture-1");
    sim.SetEndpoint(L"render-1", 0.35f, TRUE);
    sim.SetEndpoint(L"capture-1", 0.60f, FALSE);
    sim.SetFriendlyName(L"render-1", L"Speakers (Sim)");
    sim.SetFriendlyName(L"capture-1", L"Microphone (Sim)");
    const Library library;
    ASSERT_TRUE(library);
    const std::optional<VolumeState> output = library.state();
    const std::optional<VolumeState> microphone = library.state(Device::microphone);
    ASSERT_TRUE(output.has_value() && microphone.has_value());
    EXPECT_EQ(output->level, 35u);
    EXPECT_TRUE(output->muted);
    EXPECT_EQ(microphone->level, 60u);
    EXPECT_FALSE(microphone->muted);
    EXPECT_EQ(library.deviceName(), std::optional<std::wstring>(L"Speakers (Sim)"));
    EXPECT_EQ(library.deviceName(Device::microphone),
              std::optional<std::wstring>(L"Microphone (Sim)"));

    EXPECT_TRUE(library.setLevel(20, Device::microphone));
    EXPECT_TRUE(library.setMuted(true, Device::microphone));
    EXPECT_FALSE(library.setLevel(101, Device::microphone));
    EXPECT_EQ(LastResult(), ARDUNE_E_LEVEL_TOO_HIGH);
    EXPECT_EQ(library.level(Device::microphone), std::optional<unsigned int>(20u));
    EXPECT_EQ(sim.Endpoint(L"capture-1").mute, TRUE);
    EXPECT_EQ(library.level(), std::optional<unsigned int>(35u)) << "the output was changed";
    EXPECT_TRUE(library.setMuted(false));
    EXPECT_EQ(sim.Endpoint(L"capture-1").mute, TRUE) << "the microphone was unmuted";
}

// Without a microphone the reads are empty and the reason is the platform's; the output works.
TEST_F(CppWrapper, WithoutAMicrophoneTheReadsAreEmptyAndSayWhy) {
    sim.AddDefaultRenderDevice();
    const Library library;
    ASSERT_TRUE(library);
    EXPECT_FALSE(library.state(Device::microphone).has_value());
    EXPECT_EQ(LastResult(), static_cast<int>(0x80070490u));
    EXPECT_FALSE(library.deviceName(Device::microphone).has_value());
    EXPECT_EQ(LastResult(), static_cast<int>(0x80070490u));
    EXPECT_TRUE(library.state().has_value());
    EXPECT_EQ(LastResult(), 0);
    EXPECT_EQ(LibraryVersion(), 0x000300);
}

TEST_F(CppWrapper, AMicrophoneRegistrationLivesAsLongAsTheObject) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"capture-1", eCapture);
    sim.SetDefaultForAllRoles(eCapture, L"capture-1");
    HWND window = sim.CreateWindow();
    const Library library;
    {
        const Registration registration(library, window, kVolumeMessage, Device::microphone);
        ASSERT_TRUE(registration);
        sim.ChangeVolume(L"render-1", 0.7f, FALSE);
        sim.ChangeVolume(L"capture-1", 0.25f, TRUE);
        sim.WaitForNotifications();
        const auto messages = sim.TakeMessages(window);
        ASSERT_EQ(messages.size(), 1u) << "the output's change reached the microphone's window";
        const VolumeState decoded = DecodeVolumeMessage(messages[0].wParam);
        EXPECT_EQ(decoded.level, 25u);
        EXPECT_TRUE(decoded.muted);
    }
    sim.ChangeVolume(L"capture-1", 0.5f, FALSE);
    sim.WaitForNotifications();
    EXPECT_TRUE(sim.TakeMessages(window).empty()) << "the destructor did not unregister";
}

// The wrapper decodes on its own; it must agree with the header's macros, also when the upper
// half of a 64-bit WPARAM is not zero.
TEST(CppWrapperDecoding, AgreesWithTheHeaderMacros) {
    const std::uintptr_t cases[] = {
        0u, 100u, 0x10000u, 0x10032u, 0xFFFF0000u, 0x12345678u, static_cast<std::uintptr_t>(-1)};
    for (const std::uintptr_t wParam : cases) {
        const unsigned int level = ARDUNE_LEVEL(wParam);
        const bool muted = ARDUNE_MUTED(wParam) != 0;
        const VolumeState decoded = DecodeVolumeMessage(wParam);
        EXPECT_EQ(decoded.level, level) << wParam;
        EXPECT_EQ(decoded.muted, muted) << wParam;
    }
    EXPECT_EQ(DecodeVolumeMessage(0x10032u).level, 50u);
    EXPECT_TRUE(DecodeVolumeMessage(0x10032u).muted);
}

TEST_F(CppWrapper, TheListIsSplitIntoTheIdsOfTheSide) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"render-headset-2", eRender);
    sim.AddDevice(L"capture-1", eCapture);
    const Library library;
    ASSERT_TRUE(library);
    EXPECT_EQ(library.listDevices(),
              std::optional<std::vector<std::wstring>>({L"render-1", L"render-headset-2"}));
    EXPECT_EQ(library.listDevices(Device::microphone),
              std::optional<std::vector<std::wstring>>({L"capture-1"}));
}

// An empty list is a list, not a failure: a machine without a microphone lists none.
TEST_F(CppWrapper, AnEmptyListIsNoFailure) {
    sim.AddDefaultRenderDevice();
    const Library library;
    ASSERT_TRUE(library);
    const std::optional<std::vector<std::wstring>> microphones =
        library.listDevices(Device::microphone);
    ASSERT_TRUE(microphones.has_value()) << "reason " << LastResult();
    EXPECT_TRUE(microphones->empty());
}

// The calls with an id reach that device, not the default output, and the default's id is the
// one that the calls without an id follow.
TEST_F(CppWrapper, TheIdChoosesTheDevice) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"render-2", eRender);
    sim.SetEndpoint(L"render-1", 0.35f, FALSE);
    sim.SetEndpoint(L"render-2", 0.60f, TRUE);
    sim.SetFriendlyName(L"render-2", L"Headphones (Sim)");
    const Library library;
    ASSERT_TRUE(library);
    EXPECT_EQ(library.defaultDeviceId(), std::optional<std::wstring>(L"render-1"));
    const std::wstring id = L"render-2";
    const std::optional<VolumeState> state = library.state(id);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->level, 60u);
    EXPECT_TRUE(state->muted);
    EXPECT_EQ(library.deviceName(id), std::optional<std::wstring>(L"Headphones (Sim)"));

    EXPECT_TRUE(library.setLevel(20, id));
    EXPECT_TRUE(library.setMuted(false, id));
    EXPECT_FALSE(library.setLevel(101, id));
    EXPECT_EQ(LastResult(), ARDUNE_E_LEVEL_TOO_HIGH);
    EXPECT_EQ(library.level(id), std::optional<unsigned int>(20u));
    EXPECT_EQ(sim.Endpoint(L"render-2").mute, FALSE);
    EXPECT_EQ(library.level(), std::optional<unsigned int>(35u))
        << "the default output was changed";
    EXPECT_EQ(library.muted(), std::optional<bool>(false)) << "the default output was changed";

    EXPECT_FALSE(library.muted(std::wstring(L"render-unknown")).has_value());
    EXPECT_EQ(LastResult(), static_cast<int>(0x80070490u));
}

TEST_F(CppWrapper, ADeviceRegistrationLivesAsLongAsTheObject) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"render-2", eRender);
    HWND window = sim.CreateWindow();
    const Library library;
    {
        const Registration registration(library, window, kVolumeMessage, L"render-2");
        ASSERT_TRUE(registration);
        sim.ChangeVolume(L"render-1", 0.7f, FALSE);
        sim.ChangeVolume(L"render-2", 0.25f, TRUE);
        sim.WaitForNotifications();
        const auto messages = sim.TakeMessages(window);
        ASSERT_EQ(messages.size(), 1u) << "the default output's change reached the device's window";
        const VolumeState decoded = DecodeVolumeMessage(messages[0].wParam);
        EXPECT_EQ(decoded.level, 25u);
        EXPECT_TRUE(decoded.muted);
    }
    sim.ChangeVolume(L"render-2", 0.5f, FALSE);
    sim.WaitForNotifications();
    EXPECT_TRUE(sim.TakeMessages(window).empty()) << "the destructor did not unregister";
}

TEST_F(CppWrapper, ADeviceChangesRegistrationLivesAsLongAsTheObject) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"capture-1", eCapture);
    HWND window = sim.CreateWindow();
    const Library library;
    {
        const DeviceChangesRegistration registration(library, window, kVolumeMessage);
        ASSERT_TRUE(registration);
        sim.ChangeDeviceState(L"capture-1", DEVICE_STATE_UNPLUGGED);
        sim.WaitForNotifications();
        const auto messages = sim.TakeMessages(window);
        ASSERT_EQ(messages.size(), 1u);
        const DeviceChange change =
            DecodeDeviceChangesMessage(messages[0].wParam, messages[0].lParam);
        EXPECT_EQ(change.kind, DeviceChangeKind::removed);
        EXPECT_EQ(change.side, Device::microphone);
    }
    sim.ChangeDeviceState(L"capture-1", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_TRUE(sim.TakeMessages(window).empty()) << "the destructor did not unregister";
}

// Ardune_ListDevices as the header has it, over the list that each call finds (the last one for
// every later call): each id followed by its NUL, then one more.
class ChangingList {
  public:
    explicit ChangingList(std::vector<std::wstring> lists) : lists_(std::move(lists)) {}

    int operator()(wchar_t* ids, unsigned int capacity, unsigned int* needed) {
        const std::wstring& list = lists_[std::min(calls_, lists_.size() - 1)];
        ++calls_;
        *needed = static_cast<unsigned int>(list.size());
        if (list.size() > capacity) {
            return 0;
        }
        std::copy(list.begin(), list.end(), ids);
        return 1;
    }

    std::size_t calls() const { return calls_; }

  private:
    std::vector<std::wstring> lists_;
    std::size_t calls_ = 0;
};

// The wrapper asks for the size, then for the list, and again while the list grew in between.
TEST(CppWrapperDeviceList, AsksAgainWhileTheListGrows) {
    using namespace std::string_literals;
    struct ListCase {
        const char* name;
        std::vector<std::wstring> lists;
        std::vector<std::wstring> expected;
        std::size_t calls;
    };
    const ListCase cases[] = {
        {"one device", {L"{0.0.0.00000000}.{a}\0\0"s}, {L"{0.0.0.00000000}.{a}"}, 2},
        {"ids of several lengths", {L"a\0bcd\0ef\0\0"s}, {L"a", L"bcd", L"ef"}, 2},
        {"an empty list", {L"\0"s}, {}, 2},
        {"a device came after the size was asked",
         {L"a\0b\0\0"s, L"a\0b\0c\0\0"s},
         {L"a", L"b", L"c"},
         3},
        {"devices came twice", {L"a\0\0"s, L"a\0b\0\0"s, L"a\0b\0c\0\0"s}, {L"a", L"b", L"c"}, 4},
        {"a device went after the size was asked", {L"a\0b\0\0"s, L"b\0\0"s}, {L"b"}, 2},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChangingList list(c.lists);
        EXPECT_EQ(detail::ReadDeviceList(std::ref(list)),
                  std::optional<std::vector<std::wstring>>(c.expected));
        EXPECT_EQ(list.calls(), c.calls);
    }
}

// A call that fails for another reason writes no size, and is not made again; nor is one that
// answers "too small" for no more than it was given, which would ask for ever.
TEST(CppWrapperDeviceList, GivesUpOnAFailure) {
    int calls = 0;
    const auto fails = [&calls](wchar_t*, unsigned int, unsigned int*) {
        ++calls;
        return 0;
    };
    EXPECT_EQ(detail::ReadDeviceList(fails), std::nullopt);
    EXPECT_EQ(calls, 1);

    calls = 0;
    const auto neverFits = [&calls](wchar_t*, unsigned int capacity, unsigned int* needed) {
        ++calls;
        *needed = capacity == 0 ? 4 : capacity;
        return 0;
    };
    EXPECT_EQ(detail::ReadDeviceList(neverFits), std::nullopt);
    EXPECT_EQ(calls, 2);
}

// Ardune_ListApplications as the header has it, over the process ids that each call finds (the
// last ones for every later call).
class ChangingApplications {
  public:
    explicit ChangingApplications(std::vector<std::vector<unsigned int>> lists)
        : lists_(std::move(lists)) {}

    int operator()(unsigned int* processIds, unsigned int capacity, unsigned int* count) {
        const std::vector<unsigned int>& list =
            lists_[std::min(capacities_.size(), lists_.size() - 1)];
        capacities_.push_back(capacity);
        *count = static_cast<unsigned int>(list.size());
        if (list.size() > capacity) {
            return 0;
        }
        std::copy(list.begin(), list.end(), processIds);
        return 1;
    }

    // The capacity of each call, in order.
    const std::vector<unsigned int>& capacities() const { return capacities_; }

  private:
    std::vector<std::vector<unsigned int>> lists_;
    std::vector<unsigned int> capacities_;
};

std::vector<ProcessId> Processes(const std::vector<unsigned int>& ids) {
    std::vector<ProcessId> processes;
    for (const unsigned int id : ids) {
        processes.push_back(ProcessId{id});
    }
    return processes;
}

// The wrapper asks for the number, then for the ids with room for that many, and again while the
// list grew in between; a list that fits the room it is given, none at all included, is the answer.
TEST(CppWrapperApplicationList, AsksAgainWhileTheListGrows) {
    struct ListCase {
        const char* name;
        std::vector<std::vector<unsigned int>> lists;
        std::vector<unsigned int> expected;
        std::vector<unsigned int> capacities;
    };
    const ListCase cases[] = {
        {"one application", {{4321}}, {4321}, {0, 1}},
        {"several", {{10, 20, 4000000000u}}, {10, 20, 4000000000u}, {0, 3}},
        {"none: the question of the number is the answer", {{}}, {}, {0}},
        {"one came after the number was asked", {{10}, {10, 20}}, {10, 20}, {0, 1, 2}},
        {"some came twice", {{10}, {10, 20}, {10, 20, 30}}, {10, 20, 30}, {0, 1, 2, 3}},
        {"one went after the number was asked", {{10, 20}, {20}}, {20}, {0, 2}},
        {"every one went after the number was asked", {{10}, {}}, {}, {0, 1}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChangingApplications list(c.lists);
        EXPECT_EQ(detail::ReadApplicationList(std::ref(list)),
                  std::optional<std::vector<ProcessId>>(Processes(c.expected)));
        EXPECT_EQ(list.capacities(), c.capacities);
    }
}

// A call that fails for another reason writes no number, and is not made again; nor is one that
// answers "too small" for no more than it was given.
TEST(CppWrapperApplicationList, GivesUpOnAFailure) {
    int calls = 0;
    const auto fails = [&calls](unsigned int*, unsigned int, unsigned int*) {
        ++calls;
        return 0;
    };
    EXPECT_EQ(detail::ReadApplicationList(fails), std::nullopt);
    EXPECT_EQ(calls, 1);

    calls = 0;
    const auto neverFits = [&calls](unsigned int*, unsigned int capacity, unsigned int* count) {
        ++calls;
        *count = capacity == 0 ? 2 : capacity;
        return 0;
    };
    EXPECT_EQ(detail::ReadApplicationList(neverFits), std::nullopt);
    EXPECT_EQ(calls, 2);
}

// The process id is LPARAM's low 32 bits, also when a 64-bit LPARAM carries it sign-extended; the
// volume word is taken apart as the output's.
TEST(CppWrapperDecoding, TheApplicationsMessagesNameTheProcess) {
    const std::intptr_t highProcess = static_cast<std::intptr_t>(static_cast<std::int32_t>(-16));
    const ApplicationVolume volume = DecodeApplicationVolumeMessage(0x10032u, 4321);
    EXPECT_EQ(volume.process, ProcessId{4321});
    EXPECT_EQ(volume.state.level, 50u);
    EXPECT_TRUE(volume.state.muted);
    EXPECT_EQ(DecodeApplicationVolumeMessage(0x5u, highProcess).process, ProcessId{0xFFFFFFF0u});

    struct ListCase {
        std::uintptr_t wParam;
        std::intptr_t lParam;
        ApplicationChangeKind kind;
        ProcessId process;
    };
    const ListCase cases[] = {
        {ARDUNE_APPLICATION_ADDED, 4321, ApplicationChangeKind::added, ProcessId{4321}},
        {ARDUNE_APPLICATION_REMOVED, 4321, ApplicationChangeKind::removed, ProcessId{4321}},
        {ARDUNE_APPLICATION_ADDED, highProcess, ApplicationChangeKind::added,
         ProcessId{0xFFFFFFF0u}},
        {ARDUNE_APPLICATIONS_CHANGED, 0, ApplicationChangeKind::listAgain, ProcessId{0}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.wParam);
        const ApplicationChange change = DecodeApplicationListMessage(c.wParam, c.lParam);
        EXPECT_EQ(change.kind, c.kind);
        EXPECT_EQ(change.process, c.process);
    }
}

// The wrapper over the library's own applications, on the simulated sessions.

constexpr DWORD kPlayer = 30;
constexpr DWORD kRecorder = 10;

// Two programs on the default output: the player with a session that plays and an idle one that
// is muted, the recorder with one idle muted session; and the system's sounds, which are none.
class CppWrapperApplications : public SimulatedPlatformTest {
  protected:
    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        sim.AddDefaultRenderDevice();
        sim.AddProcess(kPlayer, L"C:\\Games\\player.exe");
        sim.AddProcess(kRecorder, L"C:\\Tools\\recorder.exe");
        playerPlaying = sim.AddSession(L"render-1", kPlayer, AudioSessionStateActive, 0.35f, FALSE);
        playerIdle = sim.AddSession(L"render-1", kPlayer, AudioSessionStateInactive, 0.80f, TRUE);
        recorder = sim.AddSession(L"render-1", kRecorder, AudioSessionStateInactive, 0.60f, TRUE);
        sim.AddSystemSoundsSession(L"render-1");
    }

    sim::SessionId playerPlaying{}, playerIdle{}, recorder{};
};

TEST_F(CppWrapperApplications, EachProcessWithASessionIsListedOnceByItsId) {
    const Library library;
    ASSERT_TRUE(library);
    EXPECT_EQ(library.listApplications(),
              std::optional<std::vector<ProcessId>>({ProcessId{kRecorder}, ProcessId{kPlayer}}));
    EXPECT_EQ(library.applicationName(ProcessId{kPlayer}),
              std::optional<std::wstring>(L"player.exe"));
    const std::optional<VolumeState> player = library.state(ProcessId{kPlayer});
    ASSERT_TRUE(player.has_value());
    EXPECT_EQ(player->level, 35u) << "not the level of the process's first session";
    EXPECT_FALSE(player->muted) << "one muted session of two made the process muted";
    const std::optional<VolumeState> recorderState = library.state(ProcessId{kRecorder});
    ASSERT_TRUE(recorderState.has_value());
    EXPECT_EQ(recorderState->level, 60u);
    EXPECT_TRUE(recorderState->muted);
}

TEST_F(CppWrapperApplications, ChangesReachEverySessionOfTheProcessAlone) {
    const Library library;
    ASSERT_TRUE(library);
    EXPECT_TRUE(library.setLevel(20, ProcessId{kPlayer}));
    EXPECT_TRUE(library.setMuted(true, ProcessId{kPlayer}));
    for (const sim::SessionId session : {playerPlaying, playerIdle}) {
        EXPECT_FLOAT_EQ(sim.SessionVolume(session).volume, 0.20f);
        EXPECT_EQ(sim.SessionVolume(session).mute, TRUE);
    }
    EXPECT_EQ(library.muted(ProcessId{kPlayer}), std::optional<bool>(true));
    EXPECT_FLOAT_EQ(sim.SessionVolume(recorder).volume, 0.60f) << "another process was changed";
    EXPECT_FALSE(library.setLevel(101, ProcessId{kPlayer}));
    EXPECT_EQ(LastResult(), ARDUNE_E_LEVEL_TOO_HIGH);
    EXPECT_EQ(library.level(ProcessId{kPlayer}), std::optional<unsigned int>(20u));
    EXPECT_EQ(library.level(), std::optional<unsigned int>(100u)) << "the output was changed";

    for (const ProcessId none : {ProcessId{99}, ProcessId{0}}) {
        EXPECT_FALSE(library.state(none).has_value());
        EXPECT_EQ(LastResult(), static_cast<int>(0x80070490u));
        EXPECT_FALSE(library.applicationName(none).has_value());
    }
}

// As on Wine: every call says why, and a registration is kept all the same.
TEST_F(CppWrapperApplications, WithoutSessionsEveryCallSaysWhy) {
    sim.SetSessionsUnsupported(true);
    HWND window = sim.CreateWindow();
    const Library library;
    ASSERT_TRUE(library);
    EXPECT_FALSE(library.listApplications().has_value());
    EXPECT_EQ(LastResult(), static_cast<int>(E_NOTIMPL));
    EXPECT_FALSE(library.level(ProcessId{kPlayer}).has_value());
    EXPECT_EQ(LastResult(), static_cast<int>(E_NOTIMPL));
    const ApplicationsRegistration registration(library, window, kVolumeMessage,
                                                kApplicationListMessage);
    EXPECT_TRUE(registration);
}

TEST_F(CppWrapperApplications, TheRegistrationLivesAsLongAsTheObject) {
    HWND window = sim.CreateWindow();
    const Library library;
    ASSERT_TRUE(library);
    {
        const ApplicationsRegistration registration(library, window, kVolumeMessage,
                                                    kApplicationListMessage);
        ASSERT_TRUE(registration);
        ASSERT_TRUE(library.listApplications().has_value());
        sim.ChangeSessionVolume(recorder, 0.5f, FALSE);
        sim.WaitForNotifications();
        auto messages = sim.TakeMessages(window);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, kVolumeMessage);
        const ApplicationVolume volume =
            DecodeApplicationVolumeMessage(messages[0].wParam, messages[0].lParam);
        EXPECT_EQ(volume.process, ProcessId{kRecorder});
        EXPECT_EQ(volume.state.level, 50u);
        EXPECT_FALSE(volume.state.muted);

        sim.AddProcess(40, L"C:\\Games\\browser.exe");
        sim.AddSession(L"render-1", 40);
        sim.WaitForNotifications();
        // The library follows a new session on a thread of the pool.
        sim.WaitForThreadPool();
        messages = sim.TakeMessages(window);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, kApplicationListMessage);
        const ApplicationChange change =
            DecodeApplicationListMessage(messages[0].wParam, messages[0].lParam);
        EXPECT_EQ(change.kind, ApplicationChangeKind::added);
        EXPECT_EQ(change.process, ProcessId{40});
    }
    sim.ChangeSessionVolume(recorder, 0.7f, TRUE);
    sim.WaitForNotifications();
    EXPECT_TRUE(sim.TakeMessages(window).empty()) << "the destructor did not unregister";
}


}  // namespace
}  // namespace ardune::testing
