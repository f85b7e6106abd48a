#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

//==============================================================================
/** What morvane_render was asked to do. */
struct RenderOptions
{
    juce::File plugin;                 // as the system resolves it
    juce::String input;                // an absolute path as given; empty: the generated test loop
    juce::String output;               // an absolute path as given
    double bpm = 120.0;
    std::optional<double> sampleRate;  // the loop's rate; with an input, only a check
    int blockSize = 512;
    std::vector<std::pair<juce::String, juce::String>> settings; // id, value text, in order given
    bool showHelp = false;

    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int outputBitsPerSample = 24;
    static constexpr const char* outputFormat = "24-bit PCM WAV";

    /** Reads the arguments after the program name; on a mistake returns
        nothing and says what is wrong in error. */
    static std::optional<RenderOptions> parse (const juce::StringArray& arguments, juce::String& error);

    static juce::String usage();
};
