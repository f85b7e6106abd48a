#pragma once

#include "tools/host/CommandLine.h"

#include <juce_core/juce_core.h>

#include <string>

namespace morvane::validate
{

//==============================================================================
/** What one run of the validation does, from its command line. */
struct ValidationOptions
{
    /** Every random choice of the run follows from it; printed so a failure can be replayed. */
    juce::uint64 seed = 20240611;

    /** A shorter run for the sanitizer builds: the same phases, less audio in each. */
    bool quick = false;

    /** Also fail on the allocations JUCE's own code makes on the audio thread. */
    bool strict = false;

    /** A line for every job of every audio thread. */
    bool verbose = false;

    /** Without it no editor is opened (for a machine without an X display). */
    bool editor = true;

    juce::File bundle;

    /** Why the bundle given with --plugin cannot be found: reported once every
        option has been checked, as a failure rather than a mistake in the command. */
    std::string missingBundle;

    /** Parses the arguments; false with the reason in error (or "usage" for --help). */
    bool parse (const morvane::host::CommandLine& commandLine, std::string& error);

    static juce::String usage();
};

} // namespace morvane::validate
