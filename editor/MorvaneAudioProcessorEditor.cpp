#include "editor/MorvaneAudioProcessorEditor.h"

MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor (MorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& vts)
    : AudioProcessorEditor (p), valueTreeState (vts), audioProcessor (p)
{
    setSize (800, 500);
}

MorvaneAudioProcessorEditor::~MorvaneAudioProcessorEditor() = default;

void MorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::lightgrey);
}

void MorvaneAudioProcessorEditor::resized() {}
