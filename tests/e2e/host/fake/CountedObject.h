// IUnknown for the fake audio system's objects. The fake owns each object for the whole scenario
// and holds one reference of its own, so a count that falls to zero is an over-release by the
// DLL, recorded as a failed check rather than a deletion.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "../Check.h"

namespace e2e {

// COM interfaces have no virtual destructor: COM objects end through Release, never through
// delete on an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface>
class CountedObject : public Interface {
  public:
    explicit CountedObject(std::string objectName) : name(std::move(objectName)) {}
    virtual ~CountedObject() = default;
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long left = --references;
        Check(left > 0, name + " was released more often than it was referenced");
        return static_cast<ULONG>(left);
    }

    // References held by others than the fake itself.
    long OutsideReferences() const { return references.load() - 1; }
    // Whether the others have given back every reference within `timeoutMs`.
    bool GivenBackWithin(DWORD timeoutMs) const {
        const ULONGLONG until = GetTickCount64() + timeoutMs;
        while (OutsideReferences() != 0) {
            if (GetTickCount64() > until) {
                return false;
            }
            Sleep(1);
        }
        return true;
    }
    const std::string& Name() const { return name; }

  private:
    const std::string name;
    std::atomic<long> references{1};
};
#pragma GCC diagnostic pop

}  // namespace e2e
