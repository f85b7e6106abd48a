#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace morvane::host
{

//==============================================================================
/*
    Reaching a parameter by the plug-in's own id ("mix"), whether the processor
    is a hosted VST3 instance or the processor class compiled in.

    JUCE's VST3 hosting takes the message manager's lock to ask the plug-in for
    a parameter's text or its value from text: call readParameterText and
    setParameterFromText on the message thread (or while it runs its loop).
    Setting a value (setValueNotifyingHost) works from any thread.
*/

/** The VST3 parameter id JUCE's wrapper publishes for a parameter id: the id's
    string hash with the top bit cleared. */
juce::uint32 vst3ParameterIDFor (const juce::String& parameterID);

/** A hosted instance's parameter by the VST3 id derived from `parameterID` (or
    by that number itself); an in-process processor's by its own id. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor&, const juce::String& parameterID);

/** Reads a value as a user would type it, strictly, and returns the normalised
    value the parameter's own value-from-text gives for it.

    A parameter of a few steps takes one of its own texts (any letter case; for
    two steps also on/off, true/false, yes/no, 1/0). Any other takes a decimal
    number (see NumberText.h) in its own units, optionally followed by the unit
    it shows, within the range its texts show; the parameter is given that
    number, not the text. Anything else is refused with a reason in error,
    rather than silently becoming some value. */
std::optional<float> readParameterText (const juce::AudioProcessorParameter&,
                                        const juce::String& text,
                                        juce::String& error);

/** findParameter, readParameterText, then setValueNotifyingHost. A hosted
    instance takes the change over at the start of its next block. */
juce::Result setParameterFromText (juce::AudioProcessor&, const juce::String& parameterID, const juce::String& text);

/** Switches the bypass parameter the wrapper adds; false when there is none. */
bool setBypass (juce::AudioProcessor&, bool shouldBypass);

} // namespace morvane::host
