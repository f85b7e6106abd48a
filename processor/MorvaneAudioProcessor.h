#pragma once

#include "processor/GestureEngine.h"
#include "processor/ParameterSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/**
    The plug-in's processor: ten parameters in `parameters`, the effect engine
    `engine`, and the per-block chain input gain -> soft clip -> engine on a wet
    copy -> dry/wet mix -> output gain and trim -> soft clip.
*/
class MorvaneAudioProcessor final : public juce::AudioProcessor,
                                    private juce::AudioProcessorValueTreeState::Listener
{
public:
    MorvaneAudioProcessor();
    ~MorvaneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** "0" for values strictly between -0.005 and 0.005, otherwise two decimals;
        the suffix follows in both cases. */
    juce::String formatParameterValue (float value, const juce::String& suffix) const;

    juce::AudioProcessorValueTreeState parameters;
    GestureEngine engine;

private:
    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void updateParameters();

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void processChain (juce::AudioBuffer<float>& buffer);

    /** Decibels to gain, recomputed only when the level changes. */
    struct GainCache
    {
        float decibels = 0.0f;
        float gain = 1.0f;

        float operator() (float newDecibels) noexcept
        {
            if (newDecibels != decibels)
            {
                decibels = newDecibels;
                gain = juce::Decibels::decibelsToGain (newDecibels);
            }

            return gain;
        }
    };

    /** Wet copy of the block, sized in prepareToPlay so that blocks never allocate. */
    juce::AudioBuffer<float> wetBuffer;
    GainCache inputGain, outputGain;

    // The raw values of the ten parameters, looked up once: updateParameters
    // may run on the audio thread and must not search by id there.
    std::array<std::atomic<float>*, 10> rawValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessor)
};
