#include "platform/ModuleReference.h"

#include <atomic>

#include "platform/Platform.h"

namespace ardune::platform {

namespace {

std::atomic<HMODULE> held{nullptr};
std::atomic<bool> keptForGood{false};

// Runs on a thread of the process's default thread pool, which calls FreeLibrary once this has
// returned: no code of the library is on the stack then, and no loader lock is held.
VOID CALLBACK LetGoOfModule(PTP_CALLBACK_INSTANCE instance, PVOID module) {
    FreeLibraryWhenCallbackReturns(instance, static_cast<HMODULE>(module));
}

HMODULE ReferenceOwnModule() {
    HMODULE module = nullptr;
    const auto anyAddressInModule = reinterpret_cast<LPCWSTR>(&LetGoOfModule);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, anyAddressInModule, &module)) {
        return nullptr;
    }
    return module;
}

}  // namespace

// The initialisation and the teardown, the only callers, never run at once (ModuleState).
void HoldOwnModule() noexcept {
    if (held.load() == nullptr) {
        held.store(ReferenceOwnModule());
    }
}

void ReleaseOwnModule() noexcept {
    if (keptForGood.load()) {
        return;
    }
    HMODULE module = held.exchange(nullptr);
    // Without a thread-pool item the reference stays: the module then stays loaded, which is
    // always safe.
    if (module != nullptr && !TrySubmitThreadpoolCallback(&LetGoOfModule, module, nullptr)) {
        held.store(module);
    }
}

void KeepOwnModuleForGood() noexcept {
    keptForGood.store(true);
    HoldOwnModule();
}

bool ProcessIsExiting() noexcept {
    using ShutdownQuery = BOOLEAN(NTAPI*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto query = ntdll != nullptr ? reinterpret_cast<ShutdownQuery>(reinterpret_cast<void*>(
                                              GetProcAddress(ntdll, "RtlDllShutdownInProgress")))
                                        : nullptr;
    return query != nullptr && query() != FALSE;
}

}  // namespace ardune::platform
