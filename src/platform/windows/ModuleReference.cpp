#include "platform/ModuleReference.h"

#include <atomic>

#include "platform/Platform.h"

namespace ardune::platform {

namespace {

// The module's handle, once a reference was taken: the same for every reference.
std::atomic<HMODULE> own{nullptr};

// Any address inside the module names it to GetModuleHandleExW.
void AddressInModule() {}

}  // namespace

bool TakeOwnModule() noexcept {
    HMODULE module = nullptr;
    const auto anyAddressInModule = reinterpret_cast<LPCWSTR>(&AddressInModule);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, anyAddressInModule, &module)) {
        return false;
    }
    own.store(module);
    return true;
}

void GiveBackOwnModule() noexcept {
    if (const HMODULE module = own.load()) {
        FreeLibrary(module);
    }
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
