// The reference-counted callback objects on their own: counting, destruction by the last
// Release, and the interfaces QueryInterface answers.
#include <atomic>
#include <thread>
#include <vector>

#include "SimulatedPlatformTest.h"
#include "notify/AudioDeviceNotify.h"
#include "notify/RegistrationList.h"
#include "notify/VolumeNotify.h"

namespace ardune::testing {
namespace {

// An id that neither callback class answers, for the refusals that must not depend on another real
// interface being asked for.
const IID kUnknownInterface = {
    0x12345678, 0x1234, 0x1234, {0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};

class CallbackObjects : public SimulatedPlatformTest {
  protected:
    // The callbacks are built over this list and use it without owning it, so it sits in the
    // fixture, which lasts longer than any callback a test body makes. While empty it adds nothing
    // to LiveAllocations.
    RegistrationList registrations;
};

TEST_F(CallbackObjects, StartWithoutAReferenceAndDieWithTheLast) {
    auto* callback = new VolumeNotify(registrations);
    EXPECT_EQ(sim.LiveAllocations(), 1);
    // The count begins at zero, so this first AddRef answers 1, not 2. Whoever makes a callback
    // must take a reference before a Release can balance it.
    EXPECT_EQ(callback->AddRef(), 1u);
    EXPECT_EQ(callback->AddRef(), 2u);
    EXPECT_EQ(callback->Release(), 1u);
    EXPECT_EQ(sim.LiveAllocations(), 1);
    EXPECT_EQ(callback->Release(), 0u);
    EXPECT_EQ(sim.LiveAllocations(), 0);
}

TEST_F(CallbackObjects, TheRegistrationsOutliveTheCallbacksThatPostToThem) {
    auto* callback = new VolumeNotify(registrations);
    callback->AddRef();
    for (int i = 0; i < 5; ++i) {
        // Five different messages for the same null window give five entries of one allocation
        // each: with the callback that makes 6.
        registrations.Add(nullptr, static_cast<UINT>(i));
    }
    EXPECT_EQ(sim.LiveAllocations(), 6);
    callback->Release();
    EXPECT_EQ(sim.LiveAllocations(), 5) << "the list is its owner's, not the callback's";
    registrations.Remove(nullptr, RegistrationList::kEveryMessage);
    EXPECT_EQ(sim.LiveAllocations(), 0);
}

TEST_F(CallbackObjects, ExactlyOneOfManyConcurrentReleasesDestroysTheObject) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 1000;
    auto* callback = new AudioDeviceNotify(nullptr);
    callback->AddRef();  // held by the test until every thread has finished
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([callback] {
            for (int i = 0; i < kPerThread; ++i) {
                // The test's own reference keeps the count between 1 and 9 while the 8 threads
                // run, so no Release in here can reach zero and destroy the object under another
                // thread.
                callback->AddRef();
                callback->Release();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // After 8000 AddRefs and 8000 Releases only the test's reference is left. A single lost update
    // would give another answer than 0 here.
    EXPECT_EQ(callback->Release(), 0u);
    EXPECT_EQ(sim.LiveAllocations(), 0);
}

// Takes over a new object with a count of zero and destroys it through its last Release, so each
// call needs an object of its own.
template <class Object>
void ExpectAnswers(Object* object, const IID& iid, bool answered) {
    // Starts as a value that is not null, so the refusal below passes only if QueryInterface
    // itself writes null.
    void* place = reinterpret_cast<void*>(0x1);
    object->AddRef();
    const HRESULT result = object->QueryInterface(iid, &place);
    if (answered) {
        EXPECT_EQ(result, S_OK);
        // Holds only while the answered interface lies at the object's own address; an interface
        // from a second base class could lie elsewhere.
        EXPECT_EQ(place, static_cast<void*>(object));
        EXPECT_EQ(object->Release(), 1u) << "QueryInterface took a reference";
    } else {
        EXPECT_EQ(result, E_NOINTERFACE);
        EXPECT_EQ(place, nullptr);
    }
    // Also checks the refusal: had QueryInterface taken a reference and then answered
    // E_NOINTERFACE, this would be 1.
    EXPECT_EQ(object->Release(), 0u);
}

TEST_F(CallbackObjects, AnswerIUnknownAndTheirOwnInterfaceOnly) {
    ExpectAnswers(new VolumeNotify(registrations), IID_IUnknown, true);
    ExpectAnswers(new VolumeNotify(registrations), IID_IAudioEndpointVolumeCallback, true);
    ExpectAnswers(new VolumeNotify(registrations), IID_IMMNotificationClient, false);
    ExpectAnswers(new VolumeNotify(registrations), kUnknownInterface, false);

    ExpectAnswers(new AudioDeviceNotify(nullptr), IID_IUnknown, true);
    ExpectAnswers(new AudioDeviceNotify(nullptr), IID_IMMNotificationClient, true);
    ExpectAnswers(new AudioDeviceNotify(nullptr), IID_IAudioEndpointVolumeCallback, false);
    ExpectAnswers(new AudioDeviceNotify(nullptr), kUnknownInterface, false);
}

TEST_F(CallbackObjects, QueryInterfaceWithoutAPlaceIsRefused) {
    auto* callback = new VolumeNotify(registrations);
    callback->AddRef();
    EXPECT_EQ(callback->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(callback->Release(), 0u);
}

}  // namespace
}  // namespace ardune::testing
