#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace morvane::host
{

//==============================================================================
/*
    Loading a VST3 bundle through JUCE's own VST3 hosting, as a host would.

    Call from the message thread, with a juce::ScopedJuceInitialiser_GUI alive
    for as long as any instance lives; delete every instance before it goes.
*/

/** The bundle's first (for this project: only) plug-in class as a host lists it. */
juce::Result describePlugin (const juce::File& bundle, juce::PluginDescription& description);

/** A new instance of the bundle's plug-in, or nullptr with the reason in error. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error);

} // namespace morvane::host
