// Storage whose elements are written once by their producer: an allocator
// that default-initialises, so a vector of doubles sized with resize() or
// its count constructor is not zero-filled first.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() noexcept = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// Such a vector holds the same values as a plain one: compare them so.
template <typename T>
bool operator==(const std::vector<T, DefaultInitAllocator<T>>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
template <typename T>
bool operator==(const std::vector<T>& a, const std::vector<T, DefaultInitAllocator<T>>& b) {
    return b == a;
}
template <typename T>
bool operator!=(const std::vector<T, DefaultInitAllocator<T>>& a, const std::vector<T>& b) {
    return !(a == b);
}
template <typename T>
bool operator!=(const std::vector<T>& a, const std::vector<T, DefaultInitAllocator<T>>& b) {
    return !(b == a);
}
