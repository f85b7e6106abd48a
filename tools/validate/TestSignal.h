#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvane::validate
{

//==============================================================================
/**
    The input a host might hand the plug-in, as a run of segments of a few
    milliseconds each, every segment of one kind: silence, full-scale noise,
    noise well beyond full scale, a tone, a DC offset, denormal-range values, or
    moderate noise carrying one NaN or one infinite sample.

    The same seed and sample rate give the same samples, whatever the block sizes.
*/
class TestSignal
{
public:
    enum class Kind { silence, fullScaleNoise, hotNoise, tone, dcOffset, denormals, nanSample, infiniteSample };
    static constexpr int numKinds = 8;

    TestSignal (juce::int64 seed, double sampleRate);

    /** Overwrites samples [0, numSamples) of the first numChannels channels. */
    void fill (juce::AudioBuffer<float>& block, int numChannels, int numSamples);

    /** The kinds of the segments the last block held, as text. */
    juce::String describeLastBlock() const;

    /** Whether the last block carried a sample that is not finite or lies outside [-1, 1]. */
    bool lastBlockWasHostile() const noexcept { return hostile; }

    static const char* nameOf (Kind);

private:
    void startSegment();
    float nextSample (int channel, bool& isHostile);

    juce::Random random;
    const double sampleRate;

    Kind kind = Kind::silence;
    int remaining = 0, spikeAt = -1, spikeChannel = 0;
    float level = 0.0f, phase = 0.0f, increment = 0.0f;
    bool hostile = false;
    int kindsInBlock = 0; // one bit per Kind
};

} // namespace morvane::validate
