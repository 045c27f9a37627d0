#pragma once
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Sound memory that is not zeroed when made: each page is touched first when sound is
// written there, so the players' large buffers cost neither memory nor start-up time
// until something plays. Only for buffers that are written before they are read.
template <class T>
struct NoZeroAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = NoZeroAllocator<U>;
    };
    NoZeroAllocator() = default;
    template <class U>
    NoZeroAllocator(const NoZeroAllocator<U> &) noexcept {}
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void *>(p)) U;
        else
            ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

using SampleBuffer = std::vector<float, NoZeroAllocator<float>>;
