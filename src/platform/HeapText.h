// HeapText: a text that the library keeps, such as a device's id, copied onto the library's heap
// with its NUL and freed with its holder. Without memory the copy is empty, and says so.
#pragma once

#include <cstddef>
#include <cwchar>
#include <string_view>
#include <utility>

#include "platform/Heap.h"

namespace ardune::platform {

class HeapText {
  public:
    HeapText() = default;
    ~HeapText() { FreeObjectMemory(text); }
    HeapText(HeapText&& other) noexcept
        : text(std::exchange(other.text, nullptr)), length(std::exchange(other.length, 0)) {}
    HeapText& operator=(HeapText&& other) noexcept {
        std::swap(text, other.text);
        std::swap(length, other.length);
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
            copy.length = original.size();
        }
        return copy;
    }

    explicit operator bool() const noexcept { return text != nullptr; }
    const wchar_t* Get() const noexcept { return text; }
    std::wstring_view View() const noexcept { return {text != nullptr ? text : L"", length}; }

  private:
    wchar_t* text = nullptr;
    std::size_t length = 0;
};

}  // namespace ardune::platform
