#pragma once

#include <juce_core/juce_core.h>

namespace morvane::validate
{

//==============================================================================
/** How a host prepares the plug-in and sizes its blocks. */
struct PlaySetting
{
    double sampleRate = 44100.0;
    int maxBlockSize = 512;     // what prepareToPlay is told; no block is longer
    bool varyingBlocks = false; // every block maxBlockSize long, or any length up to it
    int numChannels = 2;

    juce::String describe() const
    {
        return juce::String ((int) sampleRate) + " Hz, "
             + (varyingBlocks ? "blocks of 0 to " + juce::String (maxBlockSize) : juce::String (maxBlockSize) + "-sample blocks")
             + (numChannels == 1 ? ", mono" : ", stereo");
    }
};

} // namespace morvane::validate
