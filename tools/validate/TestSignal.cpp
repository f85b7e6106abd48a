/*
 * Produces a reproducible stream of test input as consecutive segments, each of one kind drawn
 * with weights. fill walks the block sample by sample: when the current segment is used up,
 * startSegment draws its kind, length, level, spike position and tone step, and nextSample then
 * yields each channel's value and raises the hostile flag. The segment state and the single
 * juce::Random persist between calls, so a segment may span several blocks. fill records the kinds
 * it met as bits, which describeLastBlock turns into text.
 */
#include "tools/validate/TestSignal.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace morvane::validate
{

namespace
{
    // How often each kind starts a segment, in the order of TestSignal::Kind.
    constexpr int kindWeights[TestSignal::numKinds] { 3, 4, 2, 3, 2, 2, 2, 2 };
}

TestSignal::TestSignal (juce::int64 seed, double rate)
    : random (seed), sampleRate (rate)
{
}

const char* TestSignal::nameOf (Kind k)
{
    switch (k)
    {
        case Kind::silence:         return "silence";
        case Kind::fullScaleNoise:  return "full-scale noise";
        case Kind::hotNoise:        return "noise at +12 dBFS";
        case Kind::tone:            return "tone";
        case Kind::dcOffset:        return "DC offset";
        case Kind::denormals:       return "denormal-range values";
        case Kind::nanSample:       return "one NaN sample";
        case Kind::infiniteSample:  return "one infinite sample";
    }

    return "?";
}

void TestSignal::startSegment()
{
    // The weights sum to 20, so pick lies in [0, 20); the loop subtracts weights until pick falls
    // inside one, e.g. pick 8 passes silence (3) and full-scale noise (4) and lands on hot noise.
    int pick = random.nextInt (std::accumulate (std::begin (kindWeights), std::end (kindWeights), 0));
    int k = 0;

    while (pick >= kindWeights[k])
        pick -= kindWeights[k++];

    kind = (Kind) k;

    // 1 sample to 150 ms, mostly a few milliseconds.
    const auto seconds = 0.15 * std::pow (random.nextDouble(), 3.0);
    // Cubing the uniform draw favours short segments, e.g. 0.5 gives 18.75 ms, 900 samples at 48
    // kHz; the floor of one sample keeps nextInt (remaining) valid.
    remaining = juce::jmax (1, (int) (seconds * sampleRate));

    spikeAt = (kind == Kind::nanSample || kind == Kind::infiniteSample) ? random.nextInt (remaining) : -1;
    spikeChannel = random.nextInt (2);

    if (kind == Kind::dcOffset)
        level = random.nextBool() ? (random.nextBool() ? 1.0f : -1.0f) : random.nextFloat() * 2.0f - 1.0f;
    else if (kind == Kind::denormals)
        level = std::numeric_limits<float>::min() * random.nextFloat();
    else if (kind == Kind::tone)
        level = 0.1f + 0.9f * random.nextFloat();
    else
        level = 1.0f;

    increment = (float) (juce::MathConstants<double>::twoPi * (20.0 + 8000.0 * random.nextDouble()) / sampleRate);
}

float TestSignal::nextSample (int channel, bool& isHostile)
{
    switch (kind)
    {
        case Kind::silence:         return 0.0f;
        case Kind::fullScaleNoise:  return random.nextFloat() * 2.0f - 1.0f;
        case Kind::tone:            return level * std::sin (phase + (float) channel);
        case Kind::dcOffset:        return level;

        case Kind::hotNoise:
            isHostile = true;
            return (random.nextFloat() * 2.0f - 1.0f) * 4.0f;

        case Kind::denormals:
            // Subnormal magnitudes of either sign, some exactly the smallest.
            return (random.nextBool() ? level : std::numeric_limits<float>::denorm_min()) * (random.nextBool() ? 1.0f : -1.0f);

        case Kind::nanSample:
        case Kind::infiniteSample:
            // remaining drops after each sample, so the spike lands at index length - spikeAt - 1,
            // e.g. a length of 10 and spikeAt 3 give sample 6.
            if (remaining == spikeAt + 1 && channel == spikeChannel)
            {
                isHostile = true;

                if (kind == Kind::nanSample)
                    return std::numeric_limits<float>::quiet_NaN();

                return random.nextBool() ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
            }

            return (random.nextFloat() * 2.0f - 1.0f) * 0.5f;
    }

    return 0.0f;
}

juce::String TestSignal::describeLastBlock() const
{
    juce::StringArray names;

    for (int k = 0; k < numKinds; ++k)
        if ((kindsInBlock & (1 << k)) != 0)
            names.add (nameOf ((Kind) k));

    // Names follow the order of Kind, each once, not the order in which the segments came.
    return names.joinIntoString (", then ");
}

void TestSignal::fill (juce::AudioBuffer<float>& block, int numChannels, int numSamples)
{
    hostile = false;
    // An empty block still reports the current kind, so the description is never empty.
    kindsInBlock = numSamples > 0 ? 0 : (1 << (int) kind);

    for (int i = 0; i < numSamples; ++i)
    {
        if (remaining <= 0)
            startSegment();

        kindsInBlock |= 1 << (int) kind;

        // A mono block still gets the spike when it was meant for the second channel.
        if (numChannels == 1)
            spikeChannel = 0;

        for (int ch = 0; ch < numChannels; ++ch)
            block.setSample (ch, i, nextSample (ch, hostile));

        // Wrapping to [0, 2π) keeps the float phase precise over long runs; it advances for every
        // kind, not only for tones.
        phase = std::fmod (phase + increment, juce::MathConstants<float>::twoPi);
        --remaining;
    }
}

} // namespace morvane::validate
