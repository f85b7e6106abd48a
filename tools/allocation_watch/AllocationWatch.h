#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace morvane
{

//==============================================================================
/** The heap traffic of one armed stretch of one thread: counts, the largest
    allocation, and the size (and call stack) of the first few. Fills without
    allocating. */
struct HeapTally
{
    // Enough to tell every allocation of one block apart: a host block that
    // carries a change of every parameter makes the framework post one message
    // for each, beside its channel-map copy.
    static constexpr int maxRecorded = 16;
    static constexpr int maxFrames = 40;

    int allocations = 0;
    int releases = 0;

    /** Walking a stack takes microseconds: a measurement of time goes without. */
    bool recordStacks = true;

    /** Allocations of at least largeFrom bytes, and the largest of all. */
    std::size_t largeFrom = 64 * 1024;
    int largeAllocations = 0;
    std::size_t largest = 0;

    std::array<std::size_t, maxRecorded> sizes {};
    std::array<std::array<void*, maxFrames>, maxRecorded> frames {};
    std::array<int, maxRecorded> numFrames {};

    void clear() noexcept
    {
        allocations = releases = largeAllocations = 0;
        largest = 0;
    }

    int numRecorded() const noexcept { return std::min (allocations, maxRecorded); }
};

//==============================================================================
/**
    Counts the heap allocations and releases a thread makes while it is armed.

    In a plain build the program replaces malloc and its relatives (operator new
    reaches them too), so a plug-in loaded later calls ours as well. In a
    sanitizer build the sanitizer owns the allocator; its allocation hooks are
    used instead. Either way only armed threads are counted: the arming is a
    thread-local pointer, so every other thread allocates as it pleases.
*/
class AllocationWatch
{
public:
    /** Before the first arming, and before other threads start: installs the
        hooks where the sanitizer needs them and walks one stack, so that the
        first real walk, inside an allocation, has nothing left to load.
        Further calls do nothing. */
    static void initialise();

    /** How this build sees allocations, for a report. */
    static const char* method();

    /** True in a sanitizer build: the sanitizer's allocator and shadow memory
        map pages in of their own accord, so page faults say nothing of ours. */
    static bool sanitizerOwnsMemory() noexcept;

    //==============================================================================
    /** Counts this thread's heap traffic into a tally for as long as it lives. */
    class Armed
    {
    public:
        explicit Armed (HeapTally&) noexcept;
        ~Armed();

        Armed (const Armed&) = delete;
        Armed& operator= (const Armed&) = delete;

    private:
        HeapTally* previous;
    };
};

} // namespace morvane
