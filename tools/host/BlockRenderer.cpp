/*
 * Drives a juce::AudioProcessor as a host would. prepare fixes one bus layout with the same
 * channel count in and out, records the rate and largest block, then calls prepareToPlay.
 * renderBlock processes one slice of a caller's buffer in place under the callback lock, and
 * render walks a whole buffer through renderBlock. renderBlock reads the prepared size back
 * through getBlockSize, so prepare must run first.
 */
#include "tools/host/BlockRenderer.h"

namespace morvane::host
{

juce::Result prepare (juce::AudioProcessor& processor, double sampleRate, int maxBlockSize, int numChannels)
{
    if (numChannels != 1 && numChannels != 2)
        return juce::Result::fail ("only mono and stereo are supported, not " + juce::String (numChannels) + " channels");

    // Written as a negation so that a NaN rate fails too.
    if (! (sampleRate > 0.0) || maxBlockSize < 1)
        return juce::Result::fail ("unusable rate or block size");

    processor.releaseResources();

    const auto channels = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the plug-in refuses " + channels.getDescription() + " in and out");

    // Recorded before prepareToPlay so that getBlockSize later returns maxBlockSize, the cap
    // renderBlock applies.
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);
    return juce::Result::ok();
}

int renderBlock (juce::AudioProcessor& processor,
                 juce::AudioBuffer<float>& audio,
                 int start,
                 int length,
                 HostPlayHead* playHead)
{
    const int numChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    jassert (audio.getNumChannels() >= numChannels && start >= 0 && start + length <= audio.getNumSamples());

    // For example, a request of 512 samples with a prepared size of 256 and 100 samples left
    // becomes 100.
    length = juce::jmin (length, processor.getBlockSize(), audio.getNumSamples() - start);

    if (audio.getNumChannels() < numChannels || start < 0 || length < 0)
        return 0;

    // Refers to the caller's channels: the channel pointers fit in the
    // buffer's own small array, so no allocation.
    juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), numChannels, start, length);
    juce::MidiBuffer midi;

    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.processBlock (block, midi);
    }

    if (playHead != nullptr)
        playHead->advance (length);

    return length;
}

void render (juce::AudioProcessor& processor,
             juce::AudioBuffer<float>& audio,
             int blockSize,
             HostPlayHead* playHead,
             const RenderProgress& progress)
{
    if (playHead != nullptr)
        processor.setPlayHead (playHead);

    const int total = audio.getNumSamples();
    // A blockSize of 0 becomes 1, and 4096 with a prepared 512 becomes 512; the inner jmax keeps
    // the cap at least 1 if the processor reports a size of 0.
    const int step = juce::jlimit (1, juce::jmax (1, processor.getBlockSize()), blockSize);

    for (int start = 0; start < total;)
    {
        const int done = renderBlock (processor, audio, start, step, playHead);

        // Stops instead of looping for ever when renderBlock refuses the buffer, as it does for
        // too few channels.
        if (done <= 0)
            return;

        start += done;

        if (progress)
            progress (start, total);
    }
}

} // namespace morvane::host
