#pragma once
// The one owner of a handle of a C or system API: move-only, released on every way out.
// Traits name the handle type, its empty value and how it is released.
#include <utility>

namespace tav {

template <class Traits>
class UniqueHandle {
public:
    using pointer = typename Traits::pointer;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(pointer handle) noexcept : h_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    pointer get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != Traits::Invalid(); }
    pointer release() noexcept { return std::exchange(h_, Traits::Invalid()); }
    void reset(pointer handle = Traits::Invalid()) noexcept {
        pointer old = std::exchange(h_, handle);
        if (old != Traits::Invalid()) Traits::Close(old);
    }
    // For out-parameters: releases what is held and hands out the slot.
    pointer* put() noexcept {
        reset();
        return &h_;
    }

private:
    pointer h_ = Traits::Invalid();
};

}  // namespace tav
