/*
 * Shared helpers for the engine tests. It provides level constants and a clipper formula, a setup
 * that puts a GestureEngine in the state prepareToPlay leaves, and a block runner that drives the
 * engine or any object with the same process signature. It also provides noise and constant
 * signals, a bit-exact buffer comparison, a scripted AudioPlayHead and shortcuts to a
 * MorvaneAudioProcessor's parameters. Everything is inline in the enginetest namespace, so several
 * test files can include it.
 */
#pragma once

#include "processor/MorvaneAudioProcessor.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

//==============================================================================
namespace enginetest
{
    constexpr float rate44 = 44100.0f;

    /** 10^0.15 and 10^-0.15, each rounded once to single precision. */
    inline const float driveGain = (float) std::pow (10.0, 0.15);
    // The two constants multiply to roughly 1; only the rounding keeps the product from being
    // exact.
    inline const float outputTrim = (float) std::pow (10.0, -0.15);

    /** The cubic clipper as the chain defines it. */
    inline float softClip (float v)
    {
        // Clamping to [-1, 1] first keeps the cubic at its flat ends, so 2.0 gives 1.0, while 0.5
        // gives 0.75 - 0.0625 = 0.6875.
        const float c = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
        const double d = c;
        // The cubic is worked out in double and rounded to float once.
        return (float) (1.5 * d - 0.5 * d * d * d);
    }

    inline float dbToGain (float db) { return juce::Decibels::decibelsToGain (db); }

    /** What prepareToPlay does to the engine, with the processor's parameter
        defaults (the engine's own "shape" default differs). */
    inline void prepareEngine (GestureEngine& e, int channels, float rate = rate44)
    {
        e.numChannels = channels;
        e.sampleRate = rate;

        // Every ramp gets the new rate.
        for (auto& ramp : e.ramps)
            ramp.sampleRate = rate;

        e.shape = 50.0f;
        e.resetPeriodCarry();
        e.restartPeriod();

        // Only ramps 6 to 9 are reset; the others keep their state.
        for (size_t r = 6; r < 10; ++r)
            e.ramps[r].reset();
    }

    /** Marks the on/off fade-in as over, for tests about the rest of the path. */
    inline void skipFadeIn (GestureEngine& e)
    {
        // Only the done flags change; the ramps' values are left as they are.
        e.ramps[6].done = true;
        e.ramps[7].done = true;
    }

    /** Runs any engine-like object over the input in blocks; `beforeBlock` gets
        the index of the block's first sample and may change parameters. */
    template <typename Engine>
    juce::AudioBuffer<float> run (Engine& e, const juce::AudioBuffer<float>& input, float tempo, int blockSize,
                                  const std::function<void (int)>& beforeBlock = {}, bool playing = true)
    {
        juce::AudioBuffer<float> out (input.getNumChannels(), input.getNumSamples());

        // The last block can be shorter: 1000 samples in blocks of 512 run as 512 and then 488.
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, input.getNumSamples() - start);

            // beforeBlock runs before the block is copied and processed, so a change it makes
            // holds for the whole block.
            if (beforeBlock)
                beforeBlock (start);

            // A fresh block is built each time, and process overwrites it in place.
            juce::AudioBuffer<float> block (input.getNumChannels(), n);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, input, ch, start, n);

            e.process (block, tempo, playing);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                out.copyFrom (ch, start, block, ch, 0, n);
        }

        return out;
    }

    inline juce::AudioBuffer<float> constant (int channels, int length, float value)
    {
        juce::AudioBuffer<float> b (channels, length);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, length);

        return b;
    }

    inline juce::AudioBuffer<float> noise (int channels, int length, unsigned seed, float amplitude = 0.9f)
    {
        // The same seed gives the same samples, so separate calls can feed the engine and the
        // model identical input.
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        juce::AudioBuffer<float> b (channels, length);

        // The channels are filled one after another from one generator, so channel 1 continues the
        // sequence and differs from channel 0.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, dist (rng));

        return b;
    }

    /** Index of the first sample where two buffers differ bit for bit, or -1. */
    inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int* channel = nullptr)
    {
        // Samples form the outer loop, so the result is the earliest differing index across all
        // channels, with the lowest channel on a tie. memcmp compares bits, so 0.0 and -0.0 count
        // as different and NaNs with identical bits count as equal.
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)) != 0)
                {
                    if (channel != nullptr)
                        *channel = ch;

                    return i;
                }

        return -1;
    }

    //==============================================================================
    /** A host transport: tempo (or none), playing flag, or no position at all. */
    struct TestPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            // getPosition is const, so calls is mutable in order to count invocations.
            ++calls;

            // Without a position the result is an empty Optional.
            if (! hasPosition)
                return {};

            PositionInfo info;

            // With bpm cleared, the tempo stays unset while the playing flag is still reported.
            if (bpm.has_value())
                info.setBpm (*bpm);

            info.setIsPlaying (playing);
            return info;
        }

        std::optional<double> bpm = 120.0;
        bool playing = true;
        bool hasPosition = true;
        mutable int calls = 0;
    };

    inline void setRaw (MorvaneAudioProcessor& p, const juce::String& id, float raw)
    {
        auto* param = p.parameters.getParameter (id);
        // The raw value is converted to the normalised range before it is set, and the host is
        // notified.
        param->setValueNotifyingHost (param->convertTo0to1 (raw));
    }

    inline float getRaw (MorvaneAudioProcessor& p, const juce::String& id)
    {
        // Reads the parameter's atomic raw value directly, in the parameter's own units.
        return p.parameters.getRawParameterValue (id)->load();
    }

    inline void processBlock (MorvaneAudioProcessor& p, juce::AudioBuffer<float>& block)
    {
        // Each call gets an empty MIDI buffer.
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
    }

    /** A processor with the given channel count (1 or 2), prepared. */
    inline void prepareProcessor (MorvaneAudioProcessor& p, int channels, double rate, int blockSize)
    {
        // Any channel count other than 1 gives a stereo layout.
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // The layout and the rate are set before prepareToPlay, which receives the same rate and
        // block size.
        p.setBusesLayout (layout);
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    }
}
