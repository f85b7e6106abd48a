/*
 * Builds the list once by constructing a reference processor and copying each ranged parameter's
 * id, range and discreteness; find searches it linearly by id, and problemWith checks a plain
 * value against one entry, returning empty when it fits.
 */
#include "tools/validate/ParameterRanges.h"

#include "processor/MorvaneAudioProcessor.h"

namespace morvane::validate
{

ParameterRanges::ParameterRanges()
{
    MorvaneAudioProcessor reference;

    for (auto* p : reference.getParameters())
    {
        // Parameters that are not ranged carry no range to copy and are left out.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameters.push_back ({ ranged->paramID, ranged->getNormalisableRange(), ranged->isDiscrete() });
    }
}

const ParameterRanges::Parameter* ParameterRanges::find (const juce::String& id) const
{
    for (const auto& p : parameters)
        if (p.id == id)
            return &p;

    return nullptr;
}

juce::String ParameterRanges::problemWith (const Parameter& p, double value)
{
    if (! std::isfinite (value))
        return "not finite";

    if (value < (double) p.range.start || value > (double) p.range.end)
        return "outside " + juce::String (p.range.start) + " to " + juce::String (p.range.end);

    if (p.discrete && value != std::floor (value))
        return "not a whole step";

    return {};
}

} // namespace morvane::validate
