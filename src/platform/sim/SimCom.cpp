// The COM run time as far as the library uses it: initialisation counted per thread with the
// apartment it chose, one creatable class, the device enumerator, and the freeing of what the
// platform allocated for the caller.
#include "platform/sim/SimState.h"

using sim::detail::Call;
using sim::detail::CallOutcome;
using sim::detail::EnterCall;
using sim::detail::State;
using sim::detail::TheState;

namespace {

constexpr DWORD kKnownCoInitFlags =
    COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

// Puts the calling thread in the apartment, or counts one more initialisation of it. The first
// answers S_OK, every later one in the same apartment S_FALSE; each of them needs its own
// CoUninitialize. One that asks for the other apartment changes nothing and needs none.
HRESULT InitialiseThread(sim::Apartment apartment) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.comMutex);
    State::ComThread& thread = state.comThreads[std::this_thread::get_id()];
    if (thread.initialisations > 0 && thread.apartment != apartment) {
        return RPC_E_CHANGED_MODE;
    }
    thread.apartment = apartment;
    return thread.initialisations++ == 0 ? S_OK : S_FALSE;
}

}  // namespace

HRESULT WINAPI CoInitialize(LPVOID) {
    const CallOutcome outcome = EnterCall(Call::CoInitialize);
    if (outcome.Fails()) {
        return outcome.InjectedResult();
    }
    return outcome.Answer(InitialiseThread(sim::Apartment::SingleThreaded));
}

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD coInit) {
    const CallOutcome outcome = EnterCall(Call::CoInitializeEx);
    if (outcome.Fails()) {
        return outcome.InjectedResult();
    }
    if ((coInit & ~kKnownCoInitFlags) != 0) {
        return E_INVALIDARG;
    }
    return outcome.Answer(InitialiseThread((coInit & COINIT_APARTMENTTHREADED) != 0
                                               ? sim::Apartment::SingleThreaded
                                               : sim::Apartment::MultiThreaded));
}

void WINAPI CoUninitialize() {
    EnterCall(Call::CoUninitialize);
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.comMutex);
    const auto found = state.comThreads.find(std::this_thread::get_id());
    if (found == state.comThreads.end() || found->second.initialisations == 0) {
        sim::detail::RecordViolation(
            "CoUninitialize without a matching CoInitialize on its thread");
        return;
    }
    if (--found->second.initialisations == 0) {
        found->second.apartment = sim::Apartment::None;
    }
}

namespace sim::detail {

Apartment CurrentApartment() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.comMutex);
    const auto found = state.comThreads.find(std::this_thread::get_id());
    return found != state.comThreads.end() ? found->second.apartment : Apartment::None;
}

}  // namespace sim::detail

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid,
                                LPVOID* object) {
    const CallOutcome outcome = EnterCall(Call::CoCreateInstance);
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (outcome.Fails()) {
        return outcome.InjectedResult();
    }
    if (clsid != CLSID_MMDeviceEnumerator || (context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    if (outer != nullptr) {
        constexpr HRESULT kNoAggregation = static_cast<HRESULT>(0x80040110L);
        return kNoAggregation;
    }
    if (riid != IID_IMMDeviceEnumerator) {
        return E_NOINTERFACE;
    }
    *object = sim::detail::NewDeviceEnumerator();
    return outcome.Answer(S_OK);
}

// Frees what the simulation handed out for the caller to free: the ids that GetId gives and the
// texts of session controls. Memory
// that it did not hand out, or that was freed already, is left alone and recorded. Not counted,
// logged or faulted: it cannot fail, and it is called too often for a log of it to help.
void WINAPI CoTaskMemFree(LPVOID memory) {
    if (memory == nullptr) {
        return;
    }
    State& state = TheState();
    std::unique_ptr<wchar_t[]> freed;
    {
        std::lock_guard<std::mutex> lock(state.idStringsMutex);
        const auto found = state.idStrings.find(memory);
        if (found != state.idStrings.end()) {
            freed = std::move(found->second);
            state.idStrings.erase(found);
        }
    }
    if (!freed) {
        sim::detail::RecordViolation(
            "CoTaskMemFree of memory that the simulation did not hand out or that was freed "
            "already");
    }
}
