#pragma once

#include "tools/validate/FailureLog.h"
#include "tools/validate/HostedInstance.h"
#include "tools/validate/RunFigures.h"

#include <vector>

namespace morvane::validate
{

//==============================================================================
/**
    A host's automation thread: moves the ten parameters and the bypass of the
    instances at random, while their audio threads play, the way automation
    lanes and control surfaces do: jumps, extremes, drawn sweeps inside change
    gestures, bypass switched on and off again.
*/
class ParameterAutomation final : private juce::Thread
{
public:
    ParameterAutomation (juce::int64 seed, FailureLog&, RunFigures&);
    ~ParameterAutomation() override;

    /** While stopped. */
    void setInstances (std::vector<HostedInstance*>);

    void start();
    void stop();

private:
    void run() override;
    void moveParameter (HostedInstance&, juce::AudioProcessorParameter&);
    void switchBypass (HostedInstance&);
    void pause();

    juce::Random random;
    FailureLog& log;
    RunFigures& figures;
    std::vector<HostedInstance*> instances;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAutomation)
};

} // namespace morvane::validate
