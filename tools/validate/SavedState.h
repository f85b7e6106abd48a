#pragma once

#include "tools/validate/ParameterRanges.h"

#include <map>
#include <optional>

namespace morvane::validate
{

//==============================================================================
/**
    What a hosted instance's saved state holds for the plug-in: the parameter
    values of its own block and the bypass flag the VST3 wrapper keeps beside it.

    The host's state (JUCE's VST3 hosting) is an XML document whose
    "IComponent" element carries, in base64, the bytes the plug-in saved: its
    own block ("VC2!", length, XML text), 8 zero bytes, the wrapper's private
    value tree, that tree's length as a 64-bit integer and "JUCEPrivateData".
*/
struct SavedState
{
    /** Parameter id to value, each as often as it is listed (more than once is a fault). */
    std::multimap<juce::String, double> values;
    std::optional<bool> bypass;

    /** nullopt with the reason in error when the bytes are not such a state. */
    static std::optional<SavedState> decode (const juce::MemoryBlock& hostState, juce::String& error);

    /** Empty when every parameter is listed once with a value it can hold; otherwise what is wrong. */
    juce::String problems (const ParameterRanges&) const;

    /** Empty when both hold the same values and bypass; otherwise the differences. */
    juce::String differencesFrom (const SavedState& other) const;
};

} // namespace morvane::validate
