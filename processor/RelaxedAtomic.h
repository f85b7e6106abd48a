#pragma once

#include <atomic>

//==============================================================================
/** A value written on one thread and read on another, each access whole and
    unordered: what a parameter copied into the engine needs, no more. Reads and
    writes look like plain ones so that the engine's formulas stay readable. */
template <typename T>
class RelaxedAtomic
{
public:
    static_assert (std::atomic<T>::is_always_lock_free);

    constexpr RelaxedAtomic (T initial) noexcept : value (initial) {}

    RelaxedAtomic& operator= (T newValue) noexcept
    {
        value.store (newValue, std::memory_order_relaxed);
        return *this;
    }

    operator T() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
