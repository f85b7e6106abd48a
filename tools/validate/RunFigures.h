/*
 * Plain tallies shared by the run's threads: each is an atomic 64-bit integer starting at zero, so
 * concurrent increments need no lock and none is lost.
 */
#pragma once

#include <atomic>
#include <cstdint>

namespace morvane::validate
{

//==============================================================================
/** What the run did, counted by every thread as it goes. */
struct RunFigures
{
    using Count = std::atomic<std::int64_t>;

    Count blocks { 0 }, samples { 0 }, hostileBlocks { 0 }, settings { 0 };
    Count parameterChanges { 0 }, bypassChanges { 0 }, gestures { 0 };
    Count tempoChanges { 0 }, transportChanges { 0 }, tempoFalls { 0 };
    // The state thread counts stateSaves for each save it takes and stateRestores for each restore
    // it applies.
    Count stateSaves { 0 }, stateRestores { 0 }, freshRestores { 0 };
    Count editorOpens { 0 }, editorCloses { 0 };
    Count mayBeBypassedBlocks { 0 }, passThroughBlocks { 0 };
    Count warmUpAllocations { 0 }, warmUpReleases { 0 }, captureGrowths { 0 };
    Count channelMapCopies { 0 }, attachmentMessages { 0 }, threadStorage { 0 };
};

} // namespace morvane::validate
