// A C++ host's use of the wrapper, Ardune.hpp: every member, with the types a host has at hand.
// It must compile without a warning in every C++ standard from C++17 on; it is compiled, never
// linked.
#include "Ardune.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

static_assert(!std::is_copy_constructible_v<ardune::Library>, "a copy would own without a start");
static_assert(std::is_nothrow_move_constructible_v<ardune::Library> &&
                  std::is_nothrow_move_assignable_v<ardune::Library>,
              "a Library may be returned and kept in containers");
static_assert(!std::is_copy_assignable_v<ardune::Registration>, "one owner unregisters");

static_assert(std::is_same_v<decltype(ardune::LastResult()), int>, "an HRESULT, as the header's");
static_assert(std::is_same_v<decltype(std::declval<const ardune::Library&>().deviceName()),
                             std::optional<std::wstring>>,
              "a name or nothing");

int UseCppWrapper(void* window, std::uintptr_t wParam);
int UseMicrophone(const ardune::Library& library, void* window);

// Answers 1 when every step worked and otherwise the last result, so the caller must compare the
// answer with 1: a failure code is not zero and would pass as true. The condition groups as (ok &&
// version) ? 1 : LastResult().
int UseMicrophone(const ardune::Library& library, void* window) {
    constexpr ardune::Device microphone = ardune::Device::microphone;
    const ardune::Registration registration(library, window, 0x8003u, microphone);
    const std::optional<unsigned int> level = library.level(microphone);
    const std::optional<bool> muted = library.muted(microphone);
    const std::optional<ardune::VolumeState> state = library.state(microphone);
    bool ok = static_cast<bool>(registration) && level.has_value() && state.has_value();
    // The call stands left of `&& ok`, so it is made even when an earlier step failed; written the
    // other way round, a false ok would skip it.
    ok = library.setLevel(level.value_or(0u), microphone) && ok;
    ok = library.setMuted(!muted.value_or(false), microphone) && ok;
    const std::optional<std::wstring> micName = library.deviceName(microphone);
    const std::optional<std::wstring> outputName = library.deviceName(ardune::Device::output);
    ok = micName.has_value() && outputName.value_or(L"") != L"" && ok;
    return ok && ardune::LibraryVersion() >= 0x000200 ? 1 : ardune::LastResult();
}

// The registration is declared after the library and both are locals, so they end in reverse
// order: the registration goes while the library it was made from still exists.
int UseCppWrapper(void* window, std::uintptr_t wParam) {
    const ardune::Library library(window, 0x8001u);
    if (!library) {
        return 0;
    }
    const ardune::Registration registration(library, window, 0x8002u);
    const std::optional<unsigned int> level = library.level();
    const std::optional<bool> muted = library.muted();
    const std::optional<ardune::VolumeState> state = library.state();
    bool ok = static_cast<bool>(registration) && level.has_value() && muted.has_value() &&
              state.has_value();
    // An empty optional must not be dereferenced, hence the test of state first; with no state the
    // level asked for is 0.
    ok = library.setLevel(state ? state->level : 0u) && ok;
    ok = library.setMuted(!muted.value_or(false)) && ok;
    // Here stepDown is skipped when stepUp fails, while both stand before ok and so do not depend
    // on earlier steps.
    ok = library.stepUp() && library.stepDown() && ok;
    ok = library.completeDefaultDeviceChange() && ok;
    ok = UseMicrophone(library, window) == 1 && ok;
    // Decoding is a free function that needs only the message's wParam, no Library object.
    const ardune::VolumeState decoded = ardune::DecodeVolumeMessage(wParam);
    return ok && decoded.level <= 100u && !decoded.muted ? 1 : 0;
}
