#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace morvane::validate
{

//==============================================================================
/**
    Where the run stands and what went wrong, shared by every thread of the run.

    The first failure is kept and printed at once with the seed; later ones are
    only counted, since they usually follow from the first. Every thread checks
    hasFailed() and winds down. The stage (phase and setting) is what the
    watchdog and the crash handler print when nothing else can be said.
*/
class FailureLog
{
public:
    explicit FailureLog (juce::uint64 seed);

    /** Thread-safe; allocates, so call it outside an armed stretch. */
    void fail (const juce::String& step, const juce::String& what);

    bool hasFailed() const noexcept { return failures.load() > 0; }
    int numFailures() const noexcept { return failures.load(); }
    juce::String firstFailure() const;

    //==============================================================================
    void setStage (const juce::String& stage);
    juce::String getStage() const;

    /** Any thread that moves on says so: the watchdog looks for standstill. */
    void noteProgress() noexcept { progress.fetch_add (1, std::memory_order_relaxed); }
    juce::int64 getProgress() const noexcept { return progress.load (std::memory_order_relaxed); }

    juce::uint64 getSeed() const noexcept { return seed; }

    /** For a fatal signal: writes the seed and stage with write(2) alone. */
    static void writeCrashNote (int signalNumber) noexcept;

private:
    const juce::uint64 seed;
    std::atomic<int> failures { 0 };
    std::atomic<juce::int64> progress { 0 };

    juce::CriticalSection lock;
    juce::String first, stage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FailureLog)
};

} // namespace morvane::validate
