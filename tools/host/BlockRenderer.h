#pragma once

#include "tools/host/HostPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace morvane::host
{

//==============================================================================
/*
    Driving a processor the way a host does: one layout with the same channel
    count on both sides, prepared for a largest block, then fed blocks that
    never exceed it (JUCE 7.0.5's VST3 wrapper corrupts memory beyond it).
*/

/** The layout (numChannels in and out), the rate and the largest block, then
    prepareToPlay. Releases the processor first, so it may be called again. */
juce::Result prepare (juce::AudioProcessor&, double sampleRate, int maxBlockSize, int numChannels);

/** One block of audio[start, start + length) in place, under the processor's
    callback lock as a host would, then the play head (when given) moves on.
    The length is cut to the size the processor was prepared for. Allocates
    nothing. Returns the samples processed. */
int renderBlock (juce::AudioProcessor&,
                 juce::AudioBuffer<float>& audio,
                 int start,
                 int length,
                 HostPlayHead* playHead = nullptr);

/** Called after each block with the samples done and the total. */
using RenderProgress = std::function<void (int done, int total)>;

/** The whole buffer through renderBlock, in blocks of blockSize (capped at
    the prepared size). The buffer needs at least as many channels as the
    processor has. Sets the play head on the processor when one is given. */
void render (juce::AudioProcessor&,
             juce::AudioBuffer<float>& audio,
             int blockSize,
             HostPlayHead* playHead = nullptr,
             const RenderProgress& progress = {});

} // namespace morvane::host
