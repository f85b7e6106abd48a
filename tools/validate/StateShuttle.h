#pragma once

#include "tools/validate/FailureLog.h"
#include "tools/validate/HostedInstance.h"
#include "tools/validate/ParameterRanges.h"
#include "tools/validate/RunFigures.h"

#include <vector>

namespace morvane::validate
{

//==============================================================================
/**
    A host thread that saves and restores the instances' state while they play,
    as autosave, undo and preset browsing do: every save is decoded and its
    values checked against the ranges; restores take a recent save of this or
    another instance.

    JUCE's VST3 hosting takes the message manager's lock for both calls, so the
    message thread must keep running its loop while this thread lives.
*/
class StateShuttle final : private juce::Thread
{
public:
    StateShuttle (juce::int64 seed, const ParameterRanges&, FailureLog&, RunFigures&);
    ~StateShuttle() override;

    /** While stopped. */
    void setInstances (std::vector<HostedInstance*>);

    void start();

    /** Asks the thread to end; it may be waiting for the message manager's lock,
        so the message thread keeps its loop running until isDone(). */
    void requestStop()                  { signalThreadShouldExit(); }
    bool isDone() const noexcept        { return ! isThreadRunning(); }

private:
    void run() override;

    juce::Random random;
    const ParameterRanges& ranges;
    FailureLog& log;
    RunFigures& figures;
    std::vector<HostedInstance*> instances;
    std::vector<juce::MemoryBlock> recentSaves;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateShuttle)
};

} // namespace morvane::validate
