#include "tools/validate/CaptureGrowth.h"

#include "processor/GestureEngine.h"
#include "processor/ParameterSet.h"

namespace morvane::validate
{

namespace
{
    // The engine follows a host tempo only within this band and only when it
    // differs in its hundredths; what it holds is therefore near the host's.
    constexpr double engineLowest = 1.0, engineHighest = 1000.0, tempoSlack = 0.02;

    bool engineTakesOver (double tempo) { return tempo >= engineLowest && tempo <= engineHighest; }
}

size_t CaptureGrowth::bufferBytes (int channels, int samples) noexcept
{
    // juce::AudioBuffer::setSize: samples rounded up to four, a channel list
    // rounded up to 16 bytes, 32 bytes to spare.
    const auto paddedSamples = ((size_t) samples + 3) & ~(size_t) 3;
    const auto channelList = (((size_t) channels + 1) * sizeof (float*) + 15) & ~(size_t) 15;
    return (size_t) channels * paddedSamples * sizeof (float) + channelList + 32;
}

int CaptureGrowth::sliceLength (int divisionIndex, double tempo, double rate) noexcept
{
    const float beats = noteDivisions[(size_t) juce::jlimit (0, numNoteDivisions - 1, divisionIndex)].beats;
    const float samples = ((60.0f / (float) tempo) * beats) * (float) rate;

    if (! (samples >= 0.0f))
        return -1;

    return samples > (float) GestureEngine::maxDivisionSamples ? GestureEngine::maxDivisionSamples : (int) samples;
}

void CaptureGrowth::prepared (double rate, int channels)
{
    sampleRate = rate;
    numChannels = channels;
    reserveTempo = juce::jmin (engineTempo, slowestReservedTempo);
    largestSoFar = bufferBytes (numChannels, sliceLength (numNoteDivisions - 1, reserveTempo, sampleRate));
}

bool CaptureGrowth::excuses (size_t bytes, double blockTempo, bool blockPlaying)
{
    if (bytes <= largestSoFar)
        return false;

    // A period starting at the block's first sample still has the tempo of the
    // block before; one starting later has this block's (if it plays).
    auto slowest = engineTempo, fastest = engineTempo;

    if (blockPlaying && engineTakesOver (blockTempo))
    {
        slowest = juce::jmin (slowest, blockTempo);
        fastest = juce::jmax (fastest, blockTempo);
    }

    // From 20 BPM up the reserve holds every slice; the engine holds no tempo
    // below it that a host did not send.
    if (slowest >= slowestReservedTempo)
        return false;

    slowest -= tempoSlack;
    fastest = juce::jmin (fastest + tempoSlack, slowestReservedTempo);

    for (int d = 0; d < numNoteDivisions; ++d)
    {
        const auto shortest = sliceLength (d, fastest, sampleRate);
        const auto longest = sliceLength (d, slowest, sampleRate);

        if (shortest > 0 && bytes >= bufferBytes (numChannels, shortest) && bytes <= bufferBytes (numChannels, longest)
            && (bytes - bufferBytes (numChannels, 0)) % ((size_t) numChannels * 4 * sizeof (float)) == 0)
        {
            largestSoFar = bytes;
            ++excused;
            return true;
        }
    }

    return false;
}

void CaptureGrowth::blockDone (double blockTempo, bool blockPlaying, int numSamples)
{
    if (blockPlaying && numSamples > 0 && engineTakesOver (blockTempo))
        engineTempo = blockTempo;
}

juce::String CaptureGrowth::describe() const
{
    return "capture reserve " + juce::String ((juce::int64) bufferBytes (numChannels, sliceLength (numNoteDivisions - 1, reserveTempo, sampleRate)))
         + " bytes (2 BARS at " + juce::String (reserveTempo, 3) + " BPM), largest so far " + juce::String ((juce::int64) largestSoFar)
         + " bytes, engine tempo " + juce::String (engineTempo, 3) + " BPM";
}

} // namespace morvane::validate
