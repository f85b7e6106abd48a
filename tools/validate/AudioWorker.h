#pragma once

#include "tools/allocation_watch/AllocationWatch.h"
#include "tools/validate/FailureLog.h"
#include "tools/validate/HostedInstance.h"
#include "tools/validate/RunFigures.h"

#include <optional>

namespace morvane::validate
{

//==============================================================================
/**
    A host's audio thread for one instance: plays jobs of blocks of the test
    signal under the transport script, as fast as it can, and after every block
    checks the output and the heap.

    Output: every sample finite and within [-1, 1]; a block that may have been
    bypassed may instead be the input unchanged (the wrapper passes it through,
    also a NaN).
    Heap: no allocation or release inside processBlock once the first period of
    the setting is over, except the engine's capture buffer growing after the
    tempo fell below 20 BPM (see CaptureGrowth) and, unless the job is strict,
    the framework's own (see FrameworkAllocation).
*/
class AudioWorker final : private juce::Thread
{
public:
    struct Job
    {
        juce::int64 seed = 0;
        juce::int64 samplesToPlay = 0;  // at least this much audio ...
        int minMilliseconds = 0;        // ... for at least this long ...
        int maxMilliseconds = 0;        // ... but stop after this long
        juce::String step;              // where the run stands, for a failure
        bool strict = false;            // fail on JUCE's own allocations too
        bool verbose = false;           // print a line when the job ends

        /** Instead of the random transport: one fall of the tempo (see TransportScript::falling). */
        struct Fall { double from, to, seconds; };
        std::optional<Fall> fall;
    };

    AudioWorker (HostedInstance&, FailureLog&, RunFigures&);
    ~AudioWorker() override;

    /** The instance must be prepared, and no block running. */
    void start (const Job&);
    bool isDone() const noexcept { return ! busy.load(); }

    /** Ends the job early, if one runs, and waits for its last block. */
    void stop();

private:
    void run() override;
    void play();
    int nextBlockSize (juce::Random&) const;
    juce::String describeBlock (juce::int64 blockIndex, int numSamples, const juce::String& details) const;

    HostedInstance& hosted;
    FailureLog& log;
    RunFigures& figures;
    Job job;

    // One thread for the worker's whole life, as a host keeps its audio thread
    // across re-preparations: a thread's first touch of the plug-in's
    // thread-local storage allocates once, in the loader.
    juce::WaitableEvent jobReady;
    std::atomic<bool> busy { false }, abandon { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioWorker)
};

} // namespace morvane::validate
