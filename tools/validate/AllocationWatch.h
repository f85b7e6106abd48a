#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace morvane::validate
{

//==============================================================================
/** The heap traffic of one armed stretch of one thread: counts, and the size
    and call stack of its first few allocations. Fills without allocating. */
struct HeapTally
{
    static constexpr int maxRecorded = 4;
    static constexpr int maxFrames = 40;

    int allocations = 0;
    int releases = 0;

    std::array<size_t, maxRecorded> sizes {};
    std::array<std::array<void*, maxFrames>, maxRecorded> frames {};
    std::array<int, maxRecorded> numFrames {};

    void clear() noexcept { allocations = releases = 0; }
    int numRecorded() const noexcept { return juce::jmin (allocations, maxRecorded); }

    /** The call stack of recorded allocation `index`, one frame a line. Allocates. */
    juce::String describe (int index) const;
};

//==============================================================================
/**
    Counts the heap allocations and releases a thread makes while it is armed.

    In a plain build this executable replaces malloc and its relatives (operator
    new reaches them too), so the hosted plug-in, loaded later, calls ours. In a
    sanitizer build the sanitizer owns the allocator; its allocation hooks are
    used instead. Either way only armed threads are counted: the arming is a
    thread-local pointer, so the message thread and JUCE's own threads allocate
    as they please.
*/
class AllocationWatch
{
public:
    /** Before any other thread starts: installs the hooks where the sanitizer
        needs them and walks one stack so that the first real walk, inside an
        allocation, has nothing left to load. */
    static void initialise();

    /** How this build sees allocations, for the report. */
    static const char* method();

    //==============================================================================
    /** Counts this thread's heap traffic into a tally for as long as it lives. */
    class Armed
    {
    public:
        explicit Armed (HeapTally&) noexcept;
        ~Armed();

    private:
        HeapTally* previous;

        JUCE_DECLARE_NON_COPYABLE (Armed)
    };
};

} // namespace morvane::validate
