#include "tools/host/BlockRenderer.h"

namespace morvane::host
{

juce::Result prepare (juce::AudioProcessor& processor, double sampleRate, int maxBlockSize, int numChannels)
{
    if (numChannels != 1 && numChannels != 2)
        return juce::Result::fail ("only mono and stereo are supported, not " + juce::String (numChannels) + " channels");

    if (! (sampleRate > 0.0) || maxBlockSize < 1)
        return juce::Result::fail ("unusable rate or block size");

    processor.releaseResources();

    const auto channels = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the plug-in refuses " + channels.getDescription() + " in and out");

    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);
    return juce::Result::ok();
}

void render (juce::AudioProcessor& processor,
             juce::AudioBuffer<float>& audio,
             int blockSize,
             HostPlayHead* playHead,
             const RenderProgress& progress)
{
    const int numChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    jassert (audio.getNumChannels() >= numChannels);

    if (audio.getNumChannels() < numChannels || processor.getBlockSize() < 1)
        return;

    const int step = juce::jlimit (1, processor.getBlockSize(), blockSize);
    const int total = audio.getNumSamples();
    juce::MidiBuffer midi;

    if (playHead != nullptr)
        processor.setPlayHead (playHead);

    for (int start = 0; start < total; start += step)
    {
        const int length = juce::jmin (step, total - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), numChannels, start, length);

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (block, midi);
        }

        if (playHead != nullptr)
            playHead->advance (length);

        if (progress)
            progress (start + length, total);
    }
}

} // namespace morvane::host
