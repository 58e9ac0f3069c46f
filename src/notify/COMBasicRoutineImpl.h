// COMBasicRoutineImpl<I>: the IUnknown half of a callback object that the platform calls through
// interface I. The object starts with no reference; whoever makes it takes the first one at once.
// The count changes only through interlocked operations, and the Release whose own decrement
// reaches 0 destroys the object, so exactly one Release does. Each object keeps the library's
// module loaded until it is destroyed (ModuleLifetime).
#pragma once

#include <cstddef>

#include "platform/Heap.h"
#include "platform/Platform.h"
#include "sync/ModuleLifetime.h"
#include "sync/RunningCalls.h"

namespace ardune {

// The identifier that QueryInterface answers for I, besides IUnknown's, and what the memory of
// the object that implements I is for.
template <class I>
struct InterfaceIdentifier;

template <>
struct InterfaceIdentifier<IMMNotificationClient> {
    static const IID& Get() { return IID_IMMNotificationClient; }
    static constexpr platform::ObjectKind kMemory = platform::ObjectKind::DeviceClient;
};

template <>
struct InterfaceIdentifier<IAudioEndpointVolumeCallback> {
    static const IID& Get() { return IID_IAudioEndpointVolumeCallback; }
    static constexpr platform::ObjectKind kMemory = platform::ObjectKind::VolumeCallback;
};

template <>
struct InterfaceIdentifier<IAudioSessionEvents> {
    static const IID& Get() { return IID_IAudioSessionEvents; }
    static constexpr platform::ObjectKind kMemory = platform::ObjectKind::SessionCallback;
};

template <>
struct InterfaceIdentifier<IAudioSessionNotification> {
    static const IID& Get() { return IID_IAudioSessionNotification; }
    static constexpr platform::ObjectKind kMemory = platform::ObjectKind::SessionCallback;
};

// A COM interface has no destructor, by design: the object is destroyed through the virtual one
// declared below, by its own Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class I>
class COMBasicRoutineImpl : public I {
  public:
    // Every method, these three included, is counted in RunningCalls while it runs: the platform
    // may call any of them after the library let the object go, and the teardown waits for all.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        const RunningCalls::Counted counted;
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, InterfaceIdentifier<I>::Get())) {
            *object = this;
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override {
        const RunningCalls::Counted counted;
        return static_cast<ULONG>(InterlockedIncrement(&refCount));
    }

    ULONG STDMETHODCALLTYPE Release() override {
        const RunningCalls::Counted counted;
        const LONG remaining = InterlockedDecrement(&refCount);
        if (remaining == 0) {
            delete this;
        }
        return static_cast<ULONG>(remaining);
    }

    virtual ~COMBasicRoutineImpl() = default;

    // Callback objects live on the library's heap, like its other objects; without memory, a new
    // of one gives null.
    static void* operator new(std::size_t size) noexcept {
        return platform::AllocateObjectMemory(size, InterfaceIdentifier<I>::kMemory);
    }
    static void operator delete(void* memory) noexcept { platform::FreeObjectMemory(memory); }

    COMBasicRoutineImpl(const COMBasicRoutineImpl&) = delete;
    COMBasicRoutineImpl& operator=(const COMBasicRoutineImpl&) = delete;

  protected:
    COMBasicRoutineImpl() = default;

    // Held by a callback method on its own object for the length of the call. The platform need
    // not hold a reference while it calls, and may still be calling after unregistering; this
    // keeps the object alive until every call already running in it has returned, whoever gives
    // back the last other reference meanwhile, and lets the teardown wait for the call.
    class RunningCall {
      public:
        explicit RunningCall(COMBasicRoutineImpl& object) : called(object) { called.AddRef(); }
        ~RunningCall() { called.Release(); }
        RunningCall(const RunningCall&) = delete;
        RunningCall& operator=(const RunningCall&) = delete;

      private:
        const RunningCalls::Counted counted;
        COMBasicRoutineImpl& called;
    };

  private:
    LONG refCount = 0;
    // Keeps the module loaded while the object lives, whoever holds it: the platform may give
    // back its last reference after the teardown and the host's FreeLibrary.
    const ModuleLifetime::LiveObject live;
};
#pragma GCC diagnostic pop

}  // namespace ardune
