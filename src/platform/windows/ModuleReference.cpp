#include "platform/ModuleReference.h"

#include <atomic>
#include <cstddef>

#include "platform/Platform.h"

#include <winternl.h>

namespace ardune::platform {

namespace {

std::atomic<HMODULE> held{nullptr};
std::atomic<bool> keptForGood{false};

// Runs on a thread of the process's default thread pool, which calls FreeLibrary once this has
// returned: no code of the library is on the stack then, and no loader lock is held.
VOID CALLBACK LetGoOfModule(PTP_CALLBACK_INSTANCE instance, PVOID module) {
    FreeLibraryWhenCallbackReturns(instance, static_cast<HMODULE>(module));
}

// A function of ntdll's that the import libraries do not name, or null.
template <typename Function>
Function NtdllFunction(const char* name) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)))
               : nullptr;
}

// Where the process environment block keeps its pointer to the loader's lock, the same on every
// Windows since NT and under Wine.
#if defined(_WIN64)
constexpr std::size_t kLoaderLockOffset = 0x110;
#else
constexpr std::size_t kLoaderLockOffset = 0xA0;
#endif

const RTL_CRITICAL_SECTION* LoaderLock() {
    using Query = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = NtdllFunction<Query>("NtQueryInformationProcess");
    PROCESS_BASIC_INFORMATION basic{};
    if (query == nullptr ||
        query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) < 0) {
        return nullptr;
    }
    const auto* environment = reinterpret_cast<const char*>(basic.PebBaseAddress);
    return *reinterpret_cast<const RTL_CRITICAL_SECTION* const*>(environment + kLoaderLockOffset);
}

// Whether this thread holds the loader's lock: it is inside a DllMain (a host DLL's, being
// loaded or unloaded), where FreeLibrary must not be called. When that cannot be told, it is
// taken to be so.
bool ThisThreadHoldsLoaderLock() {
    const RTL_CRITICAL_SECTION* const loaderLock = LoaderLock();
    return loaderLock == nullptr || HandleToULong(loaderLock->OwningThread) == GetCurrentThreadId();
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
    if (module == nullptr) {
        return;
    }
    // The caller came in through an export, so the host holds a reference of its own: this one is
    // not the last, and the code stays mapped until the host's FreeLibrary.
    if (!ThisThreadHoldsLoaderLock()) {
        FreeLibrary(module);
        return;
    }
    // Without a thread-pool item the reference stays: the module then stays loaded, which is
    // always safe.
    if (!TrySubmitThreadpoolCallback(&LetGoOfModule, module, nullptr)) {
        held.store(module);
    }
}

void KeepOwnModuleForGood() noexcept {
    keptForGood.store(true);
    HoldOwnModule();
}

bool ProcessIsExiting() noexcept {
    using ShutdownQuery = BOOLEAN(NTAPI*)();
    const auto query = NtdllFunction<ShutdownQuery>("RtlDllShutdownInProgress");
    return query != nullptr && query() != FALSE;
}

}  // namespace ardune::platform
