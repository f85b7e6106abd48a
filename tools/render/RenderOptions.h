#pragma once

#include "tools/host/CommandLine.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

//==============================================================================
/** What morvane_render was asked to do. Paths are the bytes given, relative
    ones left for the system to resolve from the working folder. */
struct RenderOptions
{
    std::string plugin;
    std::string input;                 // empty: the generated test loop
    std::string output;
    double bpm = 120.0;
    std::optional<double> sampleRate;  // the loop's rate; with an input, only a check
    int blockSize = 512;
    std::vector<std::pair<juce::String, juce::String>> settings; // id, value text, in order given
    bool showHelp = false;

    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int outputBitsPerSample = 24;
    static constexpr const char* outputFormat = "24-bit PCM WAV";

    /** Reads the command line; on a mistake returns nothing and says what is
        wrong in error. */
    static std::optional<RenderOptions> parse (const morvane::host::CommandLine& commandLine, std::string& error);

    static juce::String usage();
};
