// UniqueHandle: owns one kernel handle (an event, say) and closes it with CloseHandle on reset and
// destruction. Not copyable: there is one owner, and it is the one that closes.
#pragma once

#include <utility>

#include "platform/Platform.h"

namespace ardune::platform {

class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE owned) : handle_(owned) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        UniqueHandle(std::move(other)).Swap(*this);
        return *this;
    }
    ~UniqueHandle() { Reset(); }

    void Reset() {
        if (HANDLE owned = std::exchange(handle_, nullptr)) {
            CloseHandle(owned);
        }
    }
    void Swap(UniqueHandle& other) noexcept { std::swap(handle_, other.handle_); }

    HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace ardune::platform
