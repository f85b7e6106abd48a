#pragma once

#include "processor/MorvaneAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
class MorvaneAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    MorvaneAudioProcessorEditor (MorvaneAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~MorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    MorvaneAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessorEditor)
};
