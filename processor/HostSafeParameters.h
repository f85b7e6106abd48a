#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/*
    The framework's parameter classes, made to hold only what they can show.

    JUCE 7.0.5's VST3 wrapper hands a host's normalised value to the parameter
    as it comes, NaN included, and the framework's classes keep it: a float or
    choice parameter then holds NaN, reports it back to the host and saves it.
    Each parameter here reads a value that is not a number as its default.
*/

/** A copy of the range whose snapping turns a value that is not a number into
    `defaultValue`; numbers snap exactly as the range itself snaps them. */
juce::NormalisableRange<float> withDefaultForNaN (const juce::NormalisableRange<float>& range, float defaultValue);

//==============================================================================
/** A toggle that is exactly off or on, also towards the host.

    The framework's toggle keeps whatever number a host wrote (0.62, or NaN) and
    hands it back as its value, although it reads it as on or off everywhere
    else; after a restore that leaves it on, a host would still read 0.62. Not a
    number reads as off here, as the framework's toggle itself reads it. */
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};

//==============================================================================
/** A choice whose range reads a value that is not a number as its default
    choice (the framework's would round it to an undefined index). */
class DivisionParameter final : public juce::AudioParameterChoice
{
public:
    DivisionParameter (const juce::ParameterID&, const juce::String& parameterName, const juce::StringArray& divisionTexts, int defaultIndex);

    const juce::NormalisableRange<float>& getNormalisableRange() const override;

private:
    const juce::NormalisableRange<float> safeRange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DivisionParameter)
};
