// Window registrations and the volume-change message: what each change posts, to whom and in
// which order, through the exports and the simulated platform's own notification thread.
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "SimulatedPlatformTest.h"
#include "notify/RegistrationList.h"
#include "notify/VolumeNotify.h"

namespace ardune::testing {
namespace {

constexpr UINT kVolumeMessage = 0x8101;
constexpr UINT kOtherMessage = 0x8102;

// The level goes in the low word and the mute flag in the high word, so level 100 muted is
// 0x10064. Both are widened to WPARAM before the shift, which keeps the shift out of signed
// arithmetic.
WPARAM Parameter(WORD level, WORD muted) {
    return static_cast<WPARAM>(level) | (static_cast<WPARAM>(muted) << 16);
}

class VolumeNotifications : public SimulatedPlatformTest {
  protected:
    HWND a = nullptr;
    HWND b = nullptr;

    // Only the windows are made here. Devices and Ardune_Init are left to each test, because some
    // must arrange a missing default or a failing allocation before the library initialises.
    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        a = sim.CreateWindow();
        b = sim.CreateWindow();
    }

    // Another program changes the endpoint; returns once the change has been delivered.
    void ChangeVolume(float scalar, BOOL mute = FALSE) {
        sim.ChangeVolume(L"render-1", scalar, mute);
        sim.WaitForNotifications();
    }

    // The windows that received posts since the last call, in order.
    std::vector<HWND> TakeRecipients() {
        const auto all = sim.AllMessages();
        std::vector<HWND> recipients;
        // The log of all posts is read from the mark onwards, then the mark moves to its end, so
        // each post is handed out once. Reading the log instead of one window's queue is what
        // keeps the order between windows.
        for (std::size_t i = taken; i < all.size(); ++i) {
            recipients.push_back(all[i].window);
        }
        taken = all.size();
        return recipients;
    }

  private:
    std::size_t taken = 0;
};

TEST_F(VolumeNotifications, TheMessageCarriesLevelAndMuteFlag) {
    InitialiseWithDevice();
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    struct Case {
        float scalar;
        BOOL mute;
        WPARAM expected;
    };
    // The last two rows pin down rounding to the nearest level: 0.254 is 25.4 and gives 25, while
    // 0.257 is 25.7 and gives 26, where cutting off the fraction would give 25 for both. Level 0
    // unmuted makes the whole parameter 0, and a message must still come.
    const Case cases[] = {
        {1.0f, FALSE, Parameter(100, 0)},  {1.0f, TRUE, Parameter(100, 1)},
        {0.0f, TRUE, Parameter(0, 1)},     {0.0f, FALSE, 0},
        {0.254f, FALSE, Parameter(25, 0)}, {0.257f, FALSE, Parameter(26, 0)},
    };
    for (const Case& c : cases) {
        ChangeVolume(c.scalar, c.mute);
        const auto messages = sim.TakeMessages(a);
        // Taking the messages empties the window's queue, so each round counts just the post of
        // its own change.
        ASSERT_EQ(messages.size(), 1u) << c.scalar;
        EXPECT_EQ(messages[0].message, kVolumeMessage);
        EXPECT_EQ(messages[0].wParam, c.expected) << c.scalar << " muted " << c.mute;
        EXPECT_EQ(messages[0].lParam, 0);
        EXPECT_NE(messages[0].sender, std::this_thread::get_id())
            << "posted from the platform's thread";
    }
}

TEST_F(VolumeNotifications, EveryChangeIsPostedEvenWhenNothingDiffersFromTheLast) {
    InitialiseWithDevice();
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    ChangeVolume(0.5f);
    ChangeVolume(0.5f);
    EXPECT_EQ(sim.TakeMessages(a).size(), 2u);
}

// What the list posts on each change, before and after one unregistration: every case keeps its
// entries in order, duplicates included, and removes exactly the entries equal to the pair.
TEST_F(VolumeNotifications, TheListPostsItsEntriesInOrderAndLosesOnlyWhatIsUnregistered) {
    struct Post {
        HWND window;
        UINT message;
        // EXPECT_EQ compares whole vectors of posts, which needs this operator on the element
        // type.
        bool operator==(const Post& other) const {
            return window == other.window && message == other.message;
        }
    };
    // A live window that is in no registration: removing it matches no entry, and the export must
    // still answer 1.
    const HWND never = sim.CreateWindow();
    struct Case {
        const char* what;
        std::vector<Post> registered;
        Post unregistered;
        std::vector<Post> before;
        std::vector<Post> after;
    };
    const Case cases[] = {
        {"registrations A, B, A: posts follow the list order with duplicates",
         {{a, kVolumeMessage}, {b, kVolumeMessage}, {a, kVolumeMessage}},
         {a, kVolumeMessage},
         {{a, kVolumeMessage}, {b, kVolumeMessage}, {a, kVolumeMessage}},
         {{b, kVolumeMessage}}},
        {"one unregistration removes every duplicate",
         {{a, kVolumeMessage}, {a, kVolumeMessage}},
         {a, kVolumeMessage},
         {{a, kVolumeMessage}, {a, kVolumeMessage}},
         {}},
        {"the messages of one window are registered separately",
         {{a, kVolumeMessage}, {a, kOtherMessage}},
         {a, kVolumeMessage},
         {{a, kVolumeMessage}, {a, kOtherMessage}},
         {{a, kOtherMessage}}},
        {"unregistering another window changes nothing",
         {{a, kVolumeMessage}},
         {never, kVolumeMessage},
         {{a, kVolumeMessage}},
         {{a, kVolumeMessage}}},
        {"unregistering another message changes nothing",
         {{a, kVolumeMessage}},
         {a, kOtherMessage},
         {{a, kVolumeMessage}},
         {{a, kVolumeMessage}}},
    };
    InitialiseWithDevice();
    // Returns every post in the log so far, not only the new ones. The callers cut off the older
    // part with the log length they noted before the change.
    const auto posts = [this] {
        sim.WaitForNotifications();
        std::vector<Post> made;
        for (const sim::PostedMessage& m : sim.AllMessages()) {
            made.push_back({m.window, m.message});
        }
        TakeRecipients();
        return made;
    };
    for (const Case& c : cases) {
        for (const Post& entry : c.registered) {
            ASSERT_EQ(Ardune_Register(entry.window, entry.message), 1) << c.what;
        }
        // For the first case the log holds 0 posts here and 3 after the change, so the slice from
        // 0 is A, B, A. The mark then becomes 3, the next change adds one post, and the slice from
        // 3 is B alone.
        std::size_t seen = sim.AllMessages().size();
        ChangeVolume(0.3f);
        std::vector<Post> made = posts();
        EXPECT_EQ(std::vector<Post>(made.begin() + static_cast<long>(seen), made.end()), c.before)
            << c.what;
        EXPECT_EQ(Ardune_Unregister(c.unregistered.window, c.unregistered.message), 1) << c.what;
        seen = made.size();
        ChangeVolume(0.4f);
        made = posts();
        EXPECT_EQ(std::vector<Post>(made.begin() + static_cast<long>(seen), made.end()), c.after)
            << c.what;
        // Empties the list between cases. The first case leaves B registered, and without this B
        // would turn up among the posts of the second.
        ASSERT_EQ(Ardune_Unregister(nullptr, ARDUNE_ALL_MESSAGES), 1);
    }
}

TEST_F(VolumeNotifications, TheAllBitsMessageRemovesEveryRegistrationOfEveryWindow) {
    InitialiseWithDevice();
    const HWND neverRegistered = sim.CreateWindow();
    // The window argument must make no difference when the message is the all-bits one: null, a
    // window without registrations and a registered window each clear the entries of both windows.
    for (const HWND given : {static_cast<HWND>(nullptr), neverRegistered, a}) {
        ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
        ASSERT_EQ(Ardune_Register(b, kOtherMessage), 1);
        // An entry whose own message is the all-bits value has to go with the rest.
        ASSERT_EQ(Ardune_Register(b, ARDUNE_ALL_MESSAGES), 1);
        EXPECT_EQ(Ardune_Unregister(given, ARDUNE_ALL_MESSAGES), 1);
        ChangeVolume(0.3f);
        // The log is never emptied in this loop, so a post made in an earlier round would fail
        // this check too.
        EXPECT_TRUE(sim.AllMessages().empty());
    }
}

TEST_F(VolumeNotifications, TheAllBitsMessageIsPostedLikeAnyOther) {
    InitialiseWithDevice();
    // The value has its special meaning only when unregistering. Registered, it is an ordinary
    // message number and is posted unchanged.
    ASSERT_EQ(Ardune_Register(a, ARDUNE_ALL_MESSAGES), 1);
    ChangeVolume(0.3f);
    const auto messages = sim.TakeMessages(a);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, ARDUNE_ALL_MESSAGES);
}

TEST_F(VolumeNotifications, EntriesWithoutWindowOrMessageAreKeptButNeverPosted) {
    InitialiseWithDevice();
    // Both incomplete entries are accepted with 1. They are skipped when a change is posted, not
    // refused when they are registered.
    EXPECT_EQ(Ardune_Register(nullptr, kVolumeMessage), 1);
    EXPECT_EQ(Ardune_Register(a, 0), 1);
    ChangeVolume(0.3f);
    EXPECT_TRUE(sim.AllMessages().empty());
    EXPECT_EQ(Ardune_Unregister(nullptr, kVolumeMessage), 1);
    EXPECT_EQ(Ardune_Unregister(a, 0), 1);
}

TEST_F(VolumeNotifications, TheLibrarysOwnChangesArePostedBack) {
    InitialiseWithDevice();
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    ASSERT_EQ(Ardune_SetVolumeLevel(42), 1);
    ASSERT_EQ(Ardune_SetMute(TRUE), 1);
    sim.WaitForNotifications();
    const auto messages = sim.TakeMessages(a);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].wParam, Parameter(42, 0));
    // The mute change also carries the level, 42, since each message gives the endpoint's full
    // state and not just the part that changed.
    EXPECT_EQ(messages[1].wParam, Parameter(42, 1));
}

TEST_F(VolumeNotifications, AFailedPostDoesNotStopTheOthers) {
    InitialiseWithDevice();
    const HWND gone = sim.CreateWindow();
    ASSERT_EQ(Ardune_Register(gone, kVolumeMessage), 1);
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    // The window is destroyed only after both registrations, so the entry that fails stands first
    // in the list and the good one is reached after it. Two calls of PostMessageW with one message
    // received show that the loop went on past the failure.
    sim.DestroyWindow(gone);
    ChangeVolume(0.3f);
    EXPECT_EQ(sim.TakeMessages(a).size(), 1u);
    EXPECT_EQ(sim.CallCount("PostMessageW"), 2);
}

TEST_F(VolumeNotifications, RegistrationsAreAcceptedWithoutADevice) {
    // The device is present but is the default of no role, so the library initialises without a
    // device to control. Registering needs the volume callback, not a device.
    sim.AddDevice(L"render-1", eRender);
    ASSERT_EQ(Ardune_Init(), 1);
    EXPECT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    EXPECT_EQ(Ardune_Unregister(a, kVolumeMessage), 1);
    EXPECT_EQ(Ardune_Unregister(b, kOtherMessage), 1);
}

TEST_F(VolumeNotifications, WithoutAVolumeCallbackNothingCanBeRegistered) {
    sim.AddDefaultRenderDevice();
    sim.FailAllocations(2, 1);  // the controller and the client succeed, the callback does not
    ASSERT_EQ(Ardune_Init(), 1);
    // Without the callback both exports answer 0. That differs from unregistering a pair that is
    // not in the list, which answers 1 when the callback exists.
    EXPECT_EQ(Ardune_Register(a, kVolumeMessage), 0);
    EXPECT_EQ(Ardune_Unregister(a, kVolumeMessage), 0);
    ChangeVolume(0.3f);
    EXPECT_TRUE(sim.AllMessages().empty());
}

TEST_F(VolumeNotifications, AVolumeCallbackThatCouldNotBeMadeIsMadeByTheNextRebuild) {
    sim.AddDefaultRenderDevice();
    sim.FailAllocations(2, 1);  // the controller and the client succeed, the callback does not
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 0);
    // The state report makes the library rebuild its control. Only one allocation was set to fail,
    // so this time the callback can be made, and registrations are accepted from then on without
    // another Ardune_Init.
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    ChangeVolume(0.3f);
    EXPECT_EQ(TakeRecipients(), (std::vector<HWND>{a}));
}

TEST_F(VolumeNotifications, TheBroadcastWindowIsNeverPostedTo) {
    InitialiseWithDevice();
    // 0xFFFF is HWND_BROADCAST. A post to it would go to all top-level windows of the desktop, so
    // the entry is accepted and can be unregistered, but is passed over when posting.
    const HWND broadcast = reinterpret_cast<HWND>(static_cast<WPARAM>(0xFFFF));
    EXPECT_EQ(Ardune_Register(broadcast, kVolumeMessage), 1);
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    ChangeVolume(0.3f);
    EXPECT_EQ(TakeRecipients(), (std::vector<HWND>{a}));
    EXPECT_EQ(sim.CallCount("PostMessageW"), 1) << "no post was tried to the broadcast handle";
    EXPECT_EQ(Ardune_Unregister(broadcast, kVolumeMessage), 1);
}

TEST_F(VolumeNotifications, NoMemoryForAnEntryLeavesTheListAsItWas) {
    InitialiseWithDevice();
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    // The very next allocation fails, which is the one for the new entry. The second attempt
    // succeeds, and the final order A, B with no repeated B shows that the failed attempt left
    // nothing in the list.
    sim.FailAllocations(0, 1);
    EXPECT_EQ(Ardune_Register(b, kVolumeMessage), 0);
    EXPECT_EQ(Ardune_Register(b, kVolumeMessage), 1);
    ChangeVolume(0.3f);
    EXPECT_EQ(TakeRecipients(), (std::vector<HWND>{a, b}));
}

TEST_F(VolumeNotifications, InlineDeliveryPostsOnTheCallingThread) {
    InitialiseWithDevice();
    // The platform now calls the callback inside the setter itself, so the message is there
    // without WaitForNotifications, and its sender is this thread.
    sim.SetDelivery(sim::Delivery::Inline);
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    ASSERT_EQ(Ardune_SetVolumeLevel(10), 1);
    const auto messages = sim.TakeMessages(a);
    ASSERT_EQ(messages.size(), 1u) << "posted before SetVolumeLevel returned";
    EXPECT_EQ(messages[0].sender, std::this_thread::get_id());
}

TEST_F(VolumeNotifications, TeardownWaitsForARunningNotificationEvenWhenUnregisteringDoesNot) {
    InitialiseWithDevice();
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    // The simulated platform's unregistration now returns while a callback is still running, so
    // the wait has to come from the teardown itself.
    sim.SetUnregisterWaits(false);
    sim.SetCallDelay("PostMessageW", std::chrono::milliseconds(200));
    // Called on the simulation directly: the fixture's ChangeVolume would wait for delivery, and
    // no notification would be running when the teardown starts.
    sim.ChangeVolume(L"render-1", 0.3f, FALSE);
    while (sim.CallCount("PostMessageW") == 0) {
        std::this_thread::yield();
    }
    Ardune_DeInit();
    EXPECT_EQ(sim.TakeMessages(a).size(), 1u)
        << "the notification had not finished when the teardown returned";
}

TEST_F(VolumeNotifications, ACallbackThatCannotBeUnregisteredPostsToNobodyAfterTeardown) {
    InitialiseWithDevice();
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    // The control keeps its pointer to the callback because it refuses to drop it. The callback
    // therefore has to stay valid until the control is released, and has to post to nobody in the
    // meantime.
    sim.Fail("UnregisterControlChangeNotify", E_FAIL);
    Ardune_DeInit();
    ChangeVolume(0.3f);
    EXPECT_TRUE(sim.AllMessages().empty());
    EXPECT_EQ(sim.OutstandingReferences(), 0);
    EXPECT_EQ(sim.LiveAllocations(), 0)
        << "the control let go of the callback when it was released";
}

TEST_F(VolumeNotifications, RegistrationsChangingDuringNotificationsStayConsistent) {
    InitialiseWithDevice();
    ASSERT_EQ(Ardune_Register(a, kVolumeMessage), 1);
    std::atomic<bool> stop{false};
    // The other thread adds two equal entries and removes both with one call, over and over, so
    // the list grows and shrinks around the steady entry of window A while posts are being made.
    std::thread host([&] {
        while (!stop.load()) {
            Ardune_Register(b, kOtherMessage);
            Ardune_Register(b, kOtherMessage);
            Ardune_Unregister(b, kOtherMessage);
        }
    });
    constexpr int kChanges = 300;
    for (int i = 0; i < kChanges; ++i) {
        // The level runs from 0 to 100 and starts over, and the mute flag alternates. Change 150,
        // for example, has level 49 and is unmuted. Each change can thus be matched to its message
        // by index.
        sim.ChangeVolume(L"render-1", static_cast<float>(i % 101) / 100.0f, i % 2);
    }
    // The other thread is stopped only after the last notification is delivered, so the list keeps
    // changing during the whole run.
    sim.WaitForNotifications();
    stop.store(true);
    host.join();

    // The steady registration got every change, in order; the other window only ever got
    // well-formed messages of its own.
    const auto steady = sim.TakeMessages(a);
    ASSERT_EQ(steady.size(), static_cast<std::size_t>(kChanges));
    for (int i = 0; i < kChanges; ++i) {
        EXPECT_EQ(steady[static_cast<std::size_t>(i)].wParam,
                  Parameter(static_cast<WORD>(i % 101), static_cast<WORD>(i % 2)))
            << i;
    }
    for (const sim::PostedMessage& m : sim.TakeMessages(b)) {
        EXPECT_EQ(m.message, kOtherMessage);
        EXPECT_LE(LOWORD(m.wParam), 100);
        EXPECT_LE(HIWORD(m.wParam), 1);
        EXPECT_EQ(m.lParam, 0);
    }
}

// The callback itself, where its answers to the platform are what matters.
class VolumeCallbackAnswers : public SimulatedPlatformTest {
  protected:
    // The callback works on this list itself: entries added after the callback was constructed are
    // seen by its next notification.
    RegistrationList registrations;
    VolumeNotify* callback = nullptr;
    AUDIO_VOLUME_NOTIFICATION_DATA data{GUID_NULL, FALSE, 0.5f, 1, {0.5f}};

    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        callback = new VolumeNotify(registrations);
        // A new callback starts with a count of 0, so this is the fixture's one reference, and
        // TearDown gives it back.
        callback->AddRef();
    }
    void TearDown() override {
        // Null when a test has already given up the references itself.
        if (callback != nullptr) {
            callback->Release();
        }
        // Entries are allocations of their own that outlive the callback, so they are given back
        // before the base class's teardown runs.
        registrations.Remove(nullptr, RegistrationList::kEveryMessage);
        SimulatedPlatformTest::TearDown();
    }
};

TEST_F(VolumeCallbackAnswers, NoDataIsAnInvalidArgumentWhateverTheList) {
    // The argument is checked before the list. If the list came first, the empty one would answer
    // S_FALSE here.
    EXPECT_EQ(callback->OnNotify(nullptr), E_INVALIDARG);
    registrations.Add(sim.CreateWindow(), kVolumeMessage);
    EXPECT_EQ(callback->OnNotify(nullptr), E_INVALIDARG);
    EXPECT_TRUE(sim.AllMessages().empty());
}

TEST_F(VolumeCallbackAnswers, AnEmptyListAnswersFalse) {
    EXPECT_EQ(callback->OnNotify(&data), S_FALSE);
    registrations.Add(sim.CreateWindow(), kVolumeMessage);
    // A list that was filled and then emptied has to answer like one that was never used.
    registrations.Remove(nullptr, RegistrationList::kEveryMessage);
    EXPECT_EQ(callback->OnNotify(&data), S_FALSE);
}

TEST_F(VolumeCallbackAnswers, AListOfSkippedEntriesAnswersOk) {
    registrations.Add(nullptr, kVolumeMessage);
    registrations.Add(sim.CreateWindow(), 0);
    // S_OK depends on the list having entries, not on a post being made: both entries here are
    // skipped.
    EXPECT_EQ(callback->OnNotify(&data), S_OK);
    EXPECT_TRUE(sim.AllMessages().empty());
}

TEST_F(VolumeCallbackAnswers, ARunningNotificationKeepsItsObjectAlive) {
    const HWND window = sim.CreateWindow();
    registrations.Add(window, kVolumeMessage);
    callback->AddRef();
    // Long enough that the two Releases below land while the post is still under way.
    sim.SetCallDelay("PostMessageW", std::chrono::seconds(1));
    std::thread platform([this] { EXPECT_EQ(callback->OnNotify(&data), S_OK); });
    // Once PostMessageW has been called, OnNotify is certainly under way and holds its own
    // reference. The count is then 3, two of the test's and one of the call's, and the releases
    // below bring it to 2 and then 1.
    while (sim.CallCount("PostMessageW") == 0) {
        std::this_thread::yield();
    }
    // Both of the test's references go while the call is still posting.
    EXPECT_EQ(callback->Release(), 2u);
    EXPECT_EQ(callback->Release(), 1u) << "the running call holds one of its own";
    // Keeps TearDown from releasing a reference that the test no longer has.
    callback = nullptr;
    // The last reference is dropped on that thread, so the allocations can be counted only after
    // it has ended.
    platform.join();
    EXPECT_EQ(sim.TakeMessages(window).size(), 1u);
    EXPECT_EQ(sim.LiveAllocations(), 1) << "the call gave the last reference back; the "
                                           "registration is the list's";
}

TEST_F(VolumeCallbackAnswers, AnyNonZeroMuteFlagIsSentAsOne) {
    const HWND window = sim.CreateWindow();
    registrations.Add(window, kVolumeMessage);
    data.fMasterVolume = 1.0f;
    // 0x20000 has a low word of 0, so a flag merely cut down to a WORD would read as not muted,
    // and -1 would be sent as 0xFFFF. Each has to arrive as exactly 1.
    for (const BOOL muted : {0x30001, 0x20000, 2, -1}) {
        data.bMuted = muted;
        EXPECT_EQ(callback->OnNotify(&data), S_OK);
        const auto messages = sim.TakeMessages(window);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].wParam, Parameter(100, 1)) << muted;
    }
}

}  // namespace
}  // namespace ardune::testing
