#pragma once

#include "tools/validate/AudioWorker.h"
#include "tools/validate/EditorCycler.h"
#include "tools/validate/FailureLog.h"
#include "tools/validate/HostedInstance.h"
#include "tools/validate/ParameterAutomation.h"
#include "tools/validate/ParameterRanges.h"
#include "tools/validate/RunFigures.h"
#include "tools/validate/StateShuttle.h"
#include "tools/validate/ValidationOptions.h"

#include <functional>
#include <memory>
#include <vector>

namespace morvane::validate
{

//==============================================================================
/**
    The whole run, conducted from the message thread:

    1. sweep: one instance through every rate, block size and channel count,
       re-prepared each time, while the automation, state and editor threads work;
    2. falling tempo: the same instance at "1 BAR" and "2 BARS" while the host
       tempo falls to 20 BPM (the last time on below it), nothing else moving;
    3. eight instances: eight instances on eight audio threads at once, each at a
       setting of its own, in a few rounds, the same threads working on all;
    4. fresh instances: each instance's state restored into a new instance, which
       must save the same values and sound the same as the original re-prepared;
    5. audit: every instance's parameters finite and in range.
*/
class Validation
{
public:
    Validation (const ValidationOptions&, FailureLog&);
    ~Validation();

    /** Message thread. True when every check passed. */
    bool run();

    juce::String report() const;

private:
    //==============================================================================
    struct Budget;

    bool loadInstances (size_t count);
    void sweep (const Budget&);
    void fallingTempo (const Budget&);
    void eightInstances (const Budget&);
    void freshInstances (const Budget&);
    void audit();

    void startBackground (std::vector<HostedInstance*>, int maxEditorsOpen);
    void stopBackground();
    void pumpUntil (const std::function<bool()>& done);

    bool prepare (HostedInstance&, const PlaySetting&, const juce::String& step);
    PlaySetting randomSetting();
    juce::AudioBuffer<float> renderFixed (HostedInstance&, juce::int64 seed, int numSamples, const juce::String& step);
    void settle (HostedInstance&);

    std::vector<HostedInstance*> instancePointers() const;
    juce::String stage (const juce::String& text);

    //==============================================================================
    const ValidationOptions& options;
    FailureLog& log;
    RunFigures figures;
    ParameterRanges ranges;
    juce::Random random;

    std::vector<std::unique_ptr<HostedInstance>> instances;
    std::vector<std::unique_ptr<AudioWorker>> workers;

    ParameterAutomation automation;
    StateShuttle shuttle;
    EditorCycler editors;

    juce::uint32 startTime = 0;
    juce::StringArray phaseTimes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Validation)
};

} // namespace morvane::validate
