#pragma once

#include <juce_core/juce_core.h>

namespace morvane::host
{

//==============================================================================
/*
    Paths from a command line, read as the system reads them. juce::File tidies
    a path as text ("a/link/../b" becomes "a/b", "~" is expanded), which names
    another file once a link or a quoted "~" is in it.
*/

/** The argument made absolute only by putting the current folder in front of
    a relative one; "..", links and the rest are left for the system. */
juce::String absolutePathFromArgument (const juce::String& argument);

/** For handing to JUCE: what the system resolves the argument to (realpath)
    when it names something, or when at least its folder exists that folder
    resolved and the name after it; otherwise the argument as juce::File reads it. */
juce::File fileFromArgument (const juce::String& argument);

} // namespace morvane::host
