#pragma once

#include "processor/MorvaneAudioProcessor.h"

#include <map>

//==============================================================================
/** Saving, restoring and reading the settings of a processor in tests. */
namespace ProcessorState
{
    /** Raw parameter values (the parameters' own units) by id. */
    using Values = std::map<juce::String, float>;

    /** The ten ids in host order. */
    const juce::StringArray& parameterIDs();

    juce::MemoryBlock save (juce::AudioProcessor&);
    void restore (juce::AudioProcessor&, const juce::MemoryBlock&);

    Values values (MorvaneAudioProcessor&);

    /** Sets raw values as a host does, through the parameters' normalised values. */
    void set (MorvaneAudioProcessor&, const Values&);

    /** What a new processor holds after being given these raw values (clamped
        and snapped), with the defaults for the ones not given. */
    Values held (const Values& raw);

    /** Two complete settings that differ from each other in every parameter;
        A also differs from the defaults in every parameter. */
    const Values& settingsA();
    const Values& settingsB();
}
