#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace morvane::validate
{

//==============================================================================
/**
    The ten parameters' ids and ranges, read from the processor class itself
    (compiled into this program beside the hosted bundle), so the validation
    knows the ranges without a copy of its own.
*/
class ParameterRanges
{
public:
    struct Parameter
    {
        juce::String id;
        juce::NormalisableRange<float> range;
        bool discrete = false;
    };

    ParameterRanges();

    const std::vector<Parameter>& all() const noexcept { return parameters; }
    const Parameter* find (const juce::String& id) const;

    /** Empty when the value is one the parameter can hold, otherwise what is wrong with it. */
    static juce::String problemWith (const Parameter&, double value);

private:
    std::vector<Parameter> parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterRanges)
};

} // namespace morvane::validate
