#include "platform/ThreadPool.h"

#include "platform/Platform.h"

namespace ardune::platform {

namespace {

VOID CALLBACK RunPoolWork(PTP_CALLBACK_INSTANCE instance, PVOID submitted) {
    const PoolWork& work = *static_cast<const PoolWork*>(submitted);
    const auto run = work.run;
    void* const context = work.context;
    // The pool gives the module's reference back once this callback has returned, when no code
    // of the library is on this thread's stack any more.
    FreeLibraryWhenCallbackReturns(instance, static_cast<HMODULE>(work.heldModule));
    run(context);
}

}  // namespace

bool SubmitToThreadPool(PoolWork& work) noexcept {
    HMODULE module = nullptr;
    const auto anyAddressInModule = reinterpret_cast<LPCWSTR>(&RunPoolWork);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, anyAddressInModule, &module)) {
        return false;
    }
    work.heldModule = module;
    if (!TrySubmitThreadpoolCallback(&RunPoolWork, &work, nullptr)) {
        // Not the last reference: the caller runs in the library, which holds one while it is
        // initialised.
        FreeLibrary(module);
        return false;
    }
    return true;
}

}  // namespace ardune::platform
