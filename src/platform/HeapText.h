// Texts that the library compares often, such as device ids, which a host passes on every call.
//
// KeyedText: a view of a text with a key made of its length and its last characters. Two ids of
// the platform's devices share their first characters and differ in their last ones, so a search
// tells almost every other id apart by the key alone, and reads a text whole only to confirm a
// match; and it compares bytes, the fastest compare the C run time has.
//
// HeapText: such a text, copied onto the library's heap with its NUL and freed with its holder.
// Without memory the copy is empty, and says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/Heap.h"

namespace ardune::platform {

class KeyedText {
  public:
    KeyedText() = default;
    explicit KeyedText(std::wstring_view viewed) noexcept : text(viewed), key(KeyOf(viewed)) {}

    std::wstring_view View() const noexcept { return text; }

    bool operator==(const KeyedText& other) const noexcept {
        return key == other.key && text.size() == other.text.size() &&
               std::memcmp(text.data(), other.text.data(), text.size() * sizeof(wchar_t)) == 0;
    }
    bool operator!=(const KeyedText& other) const noexcept { return !(*this == other); }

  private:
    // The length, and the low 16 bits of each of the last three characters.
    static std::uint64_t KeyOf(std::wstring_view viewed) noexcept {
        const std::size_t size = viewed.size();
        if (size < 3) {
            return size;
        }
        const auto last = [&viewed, size](std::size_t back) {
            return static_cast<std::uint64_t>(static_cast<std::uint16_t>(viewed[size - back]));
        };
        return (static_cast<std::uint64_t>(size) << 48) | (last(1) << 32) | (last(2) << 16) |
               last(3);
    }

    std::wstring_view text;
    std::uint64_t key = 0;
};

class HeapText {
  public:
    HeapText() = default;
    ~HeapText() { FreeObjectMemory(text); }
    HeapText(HeapText&& other) noexcept
        : text(std::exchange(other.text, nullptr)), keyed(std::exchange(other.keyed, {})) {}
    HeapText& operator=(HeapText&& other) noexcept {
        std::swap(text, other.text);
        std::swap(keyed, other.keyed);
        return *this;
    }
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;

    // A copy of `original`, or an empty text without memory for it.
    static HeapText Copy(std::wstring_view original) noexcept {
        HeapText copy;
        void* const memory =
            AllocateObjectMemory((original.size() + 1) * sizeof(wchar_t), ObjectKind::DeviceText);
        if (memory != nullptr) {
            copy.text = static_cast<wchar_t*>(memory);
            original.copy(copy.text, original.size());
            copy.text[original.size()] = L'\0';
            copy.keyed = KeyedText({copy.text, original.size()});
        }
        return copy;
    }

    explicit operator bool() const noexcept { return text != nullptr; }
    const wchar_t* Get() const noexcept { return text; }
    const KeyedText& Keyed() const noexcept { return keyed; }

  private:
    wchar_t* text = nullptr;
    KeyedText keyed;
};

}  // namespace ardune::platform
