// The COM run time as far as the library uses it: initialisation counted per thread, and one
// creatable class, the device enumerator.
#include "platform/sim/SimState.h"

using sim::detail::Call;
using sim::detail::CallOutcome;
using sim::detail::EnterCall;
using sim::detail::State;
using sim::detail::TheState;

// The first successful initialisation of a thread answers S_OK, every later one S_FALSE; each of
// them needs its own CoUninitialize.
HRESULT WINAPI CoInitialize(LPVOID) {
    const CallOutcome outcome = EnterCall(Call::CoInitialize);
    if (outcome.Fails()) {
        return outcome.InjectedResult();
    }
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.comMutex);
    int& initialisations = state.comInitialisations[std::this_thread::get_id()];
    return outcome.Answer(initialisations++ == 0 ? S_OK : S_FALSE);
}

void WINAPI CoUninitialize() {
    EnterCall(Call::CoUninitialize);
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.comMutex);
    const auto found = state.comInitialisations.find(std::this_thread::get_id());
    if (found == state.comInitialisations.end() || found->second == 0) {
        sim::detail::RecordViolation(
            "CoUninitialize without a matching CoInitialize on its thread");
        return;
    }
    --found->second;
}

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
