/*
 * Keeps NaN out of the framework's parameters. withDefaultForNaN copies a range and makes its
 * snapping turn NaN into a default. DivisionParameter answers with such a copy of its choice
 * range. SwitchParameter reports its state as exactly 0 or 1.
 */
#include "processor/HostSafeParameters.h"

#include <cmath>

juce::NormalisableRange<float> withDefaultForNaN (const juce::NormalisableRange<float>& range, float defaultValue)
{
    // Each lambda ignores the start and end it is passed and defers to the copied range, so
    // mapping and skew stay the original's.
    juce::NormalisableRange<float> safe { range.start, range.end,
                                          [range] (float, float, float proportion) { return range.convertFrom0to1 (proportion); },
                                          [range] (float, float, float v) { return range.convertTo0to1 (v); },
                                          [range, defaultValue] (float, float, float v)
                                          { return std::isnan (v) ? defaultValue : range.snapToLegalValue (v); } };

    // The framework derives a parameter's steps and decimals from it.
    safe.interval = range.interval;
    return safe;
}

//==============================================================================
float SwitchParameter::getValue() const
{
    return get() ? 1.0f : 0.0f;
}

//==============================================================================
DivisionParameter::DivisionParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                      const juce::StringArray& divisionTexts, int defaultIndex)
    : AudioParameterChoice (id, parameterName, divisionTexts, defaultIndex),
      safeRange (withDefaultForNaN (AudioParameterChoice::getNormalisableRange(), (float) defaultIndex))
{
}

const juce::NormalisableRange<float>& DivisionParameter::getNormalisableRange() const
{
    // The NaN default is the choice's defaultIndex: with 7, a NaN snaps to 7.
    return safeRange;
}
