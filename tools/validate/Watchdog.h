#pragma once

#include "tools/validate/FailureLog.h"

namespace morvane::validate
{

//==============================================================================
/** Ends the process when the run stands still for too long (a deadlock between
    the host's, the plug-in's and the run's own threads), after printing the seed
    and the stage, so that CI reports it instead of waiting for its time limit. */
class Watchdog final : private juce::Thread
{
public:
    Watchdog (FailureLog&, int secondsWithoutProgress);
    ~Watchdog() override;

private:
    void run() override;

    FailureLog& log;
    const int limitSeconds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Watchdog)
};

} // namespace morvane::validate
