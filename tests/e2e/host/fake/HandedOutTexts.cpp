#include "HandedOutTexts.h"

#include <windows.h>

#include <objbase.h>

#include <cstring>
#include <mutex>
#include <set>

#include "CountedObject.h"

namespace e2e {

namespace {

// Passes every request on as it came, and strikes the texts it watches off as they are freed.
// COM calls it for every block of the process, on every thread, so it does no more than that.
class FreeWatcher : public CountedObject<IMallocSpy> {
  public:
    FreeWatcher() : CountedObject<IMallocSpy>("watcher of the handed-out texts") {}

    void Watch(void* block) {
        std::lock_guard<std::mutex> hold(lock);
        watched.insert(block);
    }
    std::size_t Watched() const {
        std::lock_guard<std::mutex> hold(lock);
        return watched.size();
    }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T request) override { return request; }
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override { return actual; }
    void* STDMETHODCALLTYPE PreFree(void* request, WINBOOL) override {
        StrikeOff(request);
        return request;
    }
    void STDMETHODCALLTYPE PostFree(WINBOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest,
                                        WINBOOL) override {
        StrikeOff(request);
        *newRequest = request;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* actual, WINBOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreGetSize(void* request, WINBOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, WINBOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, WINBOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, WINBOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

  private:
    void StrikeOff(void* block) {
        std::lock_guard<std::mutex> hold(lock);
        watched.erase(block);
    }

    mutable std::mutex lock;
    std::set<void*> watched;
};

// Registered once and never revoked: COM keeps a spy for as long as any block allocated while it
// was registered lives, Wine's own included, so it lives as long as the process.
FreeWatcher& Watcher() {
    static FreeWatcher* const watcher = [] {
        auto* made = new FreeWatcher();
        Check(SUCCEEDED(CoRegisterMallocSpy(made)), "CoRegisterMallocSpy of the text watcher");
        return made;
    }();
    return *watcher;
}

}  // namespace

wchar_t* HandOutText(const std::wstring& text) {
    FreeWatcher& watcher = Watcher();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), bytes);
        watcher.Watch(copy);
    }
    return copy;
}

std::size_t TextsNotFreed() {
    return Watcher().Watched();
}

}  // namespace e2e
