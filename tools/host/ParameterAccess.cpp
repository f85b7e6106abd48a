/*
 * Finds a processor's parameter by id and turns user text into a normalised value for it.
 * readParameterText picks one of two readers. A parameter with a short list of discrete steps is
 * matched against the texts it shows at each step. Any other parameter is read as a decimal
 * number, with its allowed unit and range taken from the texts it shows at its default, at 0 and
 * at 1. Either reader hands the chosen text or number back to the parameter's own getValueForText,
 * and setParameterFromText joins lookup, reading and setting.
 */
#include "tools/host/ParameterAccess.h"
#include "tools/host/NumberText.h"

namespace morvane::host
{

namespace
{
    constexpr int maxTextLength = 1024;

    /** Steps up to this many are listed by their texts; more are a continuous range. */
    constexpr int maxListedSteps = 128;

    juce::String textOf (const juce::AudioProcessorParameter& parameter, float normalised)
    {
        return parameter.getText (normalised, maxTextLength).trim();
    }

    std::optional<float> readListedText (const juce::AudioProcessorParameter& parameter,
                                         const juce::String& text,
                                         juce::String& error)
    {
        const int numSteps = parameter.getNumSteps();
        juce::StringArray texts;

        for (int i = 0; i < numSteps; ++i)
            texts.add (textOf (parameter, (float) i / (float) (numSteps - 1)));

        // Compared ignoring letter case; the first match wins when two steps show the same text.
        int index = texts.indexOf (text, true);

        if (index < 0 && numSteps == 2)
        {
            static const juce::StringArray offWords { "off", "false", "no", "0" };
            static const juce::StringArray onWords { "on", "true", "yes", "1" };

            if (offWords.contains (text, true))
                index = 0;
            else if (onWords.contains (text, true))
                index = 1;
        }

        if (index < 0)
        {
            error = "\"" + text + "\" is not one of: " + texts.joinIntoString (", ");
            return std::nullopt;
        }

        // The step's exact text goes back, so the parameter maps it the same way it maps its own
        // display.
        return parameter.getValueForText (texts[index]);
    }

    std::optional<float> readNumber (const juce::AudioProcessorParameter& parameter,
                                     const juce::String& text,
                                     juce::String& error)
    {
        juce::String rest;
        const auto value = readLeadingDecimal (text, &rest);

        if (! value.has_value())
        {
            error = "\"" + text + "\" is not a number";
            return std::nullopt;
        }

        juce::String unit;
        // The unit is whatever follows the number in the default value's text, so "-6.0 dB" gives
        // "dB". A text with no leading number leaves the unit empty.
        readLeadingDecimal (textOf (parameter, parameter.getDefaultValue()), &unit);

        if (rest.isNotEmpty() && ! rest.equalsIgnoreCase (unit))
        {
            error = "\"" + text + "\" has \"" + rest + "\" after the number"
                  + (unit.isEmpty() ? juce::String (" (this parameter has no unit)") : " (expected \"" + unit + "\" or nothing)");
            return std::nullopt;
        }

        const auto lowest = readLeadingDecimal (textOf (parameter, 0.0f));
        const auto highest = readLeadingDecimal (textOf (parameter, 1.0f));

        // Checked only when both ends show numbers: with "-60 dB" and "0 dB" as the ends, "-70" is
        // refused.
        if (lowest.has_value() && highest.has_value() && (*value < *lowest || *value > *highest))
        {
            error = "\"" + text + "\" is outside the range " + textOf (parameter, 0.0f) + " to " + textOf (parameter, 1.0f);
            return std::nullopt;
        }

        // The number as read, not the text: the plug-in's own reading of a
        // text need not agree with the one checked above.
        return parameter.getValueForText (decimalText (*value));
    }
}

//==============================================================================
juce::uint32 vst3ParameterIDFor (const juce::String& parameterID)
{
    // For example, a hash of 0x80000005 becomes 5.
    return (juce::uint32) parameterID.hashCode() & 0x7fffffffu;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& parameterID)
{
    const juce::String vst3ID (vst3ParameterIDFor (parameterID));

    for (auto* parameter : processor.getParameters())
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        {
            const auto id = hosted->getParameterID();

            // A hosted parameter's id is the decimal VST3 number, so both the derived number and a
            // number typed directly match. The first match in the processor's order is returned.
            if (id == vst3ID || id == parameterID)
                return parameter;
        }
        else if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            if (withID->paramID == parameterID)
                return parameter;
        }
    }

    return nullptr;
}

std::optional<float> readParameterText (const juce::AudioProcessorParameter& parameter,
                                        const juce::String& text,
                                        juce::String& error)
{
    const auto trimmed = text.trim();
    const int numSteps = parameter.getNumSteps();

    // A discrete parameter with more than 128 steps, or any non-discrete one, is read as a number.
    if (parameter.isDiscrete() && numSteps >= 2 && numSteps <= maxListedSteps)
        return readListedText (parameter, trimmed, error);

    return readNumber (parameter, trimmed, error);
}

juce::Result setParameterFromText (juce::AudioProcessor& processor, const juce::String& parameterID, const juce::String& text)
{
    auto* parameter = findParameter (processor, parameterID);

    if (parameter == nullptr)
        return juce::Result::fail ("unknown parameter \"" + parameterID + "\"");

    juce::String error;
    const auto value = readParameterText (*parameter, text, error);

    if (! value.has_value())
        return juce::Result::fail (parameterID + ": " + error);

    parameter->setValueNotifyingHost (*value);
    return juce::Result::ok();
}

bool setBypass (juce::AudioProcessor& processor, bool shouldBypass)
{
    auto* bypass = processor.getBypassParameter();

    if (bypass == nullptr)
        return false;

    bypass->setValueNotifyingHost (shouldBypass ? 1.0f : 0.0f);
    return true;
}

} // namespace morvane::host
