// ComPtr<T>: holds one reference on a COM interface. Copying takes a reference of its own with
// AddRef; reset and destruction give it back with Release. Receive() hands out the place for a
// platform call that returns a new reference.
#pragma once

#include <utility>

namespace ardune::platform {

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) { AddRefHeld(); }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    // Takes a reference of its own on an interface that somebody else holds.
    static ComPtr Share(T* pointer) {
        ComPtr shared;
        shared.pointer_ = pointer;
        shared.AddRefHeld();
        return shared;
    }

    // Gives back the held reference, if any.
    void Reset() {
        if (T* held = std::exchange(pointer_, nullptr)) {
            held->Release();
        }
    }

    // Lets go of the held reference without giving it back: whoever holds the object now keeps
    // it alive for good.
    void Abandon() { pointer_ = nullptr; }

    // Hands the held reference to the caller, who gives it back later.
    [[nodiscard]] T* Detach() { return std::exchange(pointer_, nullptr); }

    // The place for an out parameter; any reference held before is given back first.
    T** Receive() {
        Reset();
        return &pointer_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    T* Get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    T& operator*() const { return *pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

  private:
    void AddRefHeld() {
        if (pointer_ != nullptr) {
            pointer_->AddRef();
        }
    }

    T* pointer_ = nullptr;
};

}  // namespace ardune::platform
