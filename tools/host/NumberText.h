#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace morvane::host
{

//==============================================================================
/*
    Numbers as a person types them on a command line: an optional sign, digits
    with at most one decimal point, an optional exponent. Hexadecimal, "inf",
    "nan" and the like are not numbers here, so that what passes a check is
    the value that gets used. Independent of the locale.
*/

/** The finite decimal number at the start of text (after white space), or
    nothing. When given, rest receives what follows it, trimmed. */
std::optional<double> readLeadingDecimal (const juce::String& text, juce::String* rest = nullptr);

/** The whole text (white space around it aside) as a finite decimal number. */
std::optional<double> readDecimal (const juce::String& text);

/** The shortest text that readDecimal turns back into exactly this value. */
juce::String decimalText (double value);

} // namespace morvane::host
