#pragma once

#include "processor/CrossfadeRamp.h"
#include "processor/RelaxedAtomic.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

//==============================================================================
/**
    The tempo-synchronised effect: once per "refresh" period it waits "offset"
    percent of the period, records one "speed"-long slice of its input and,
    while recording, plays the slice back along a curved motion, driven
    through tanh, partly handed back to the input by "slice" and faded by "on".

    A plain class: the processor owns one and writes its fields; a test can
    drive it directly. The parameter fields are written by the parameter
    listener on any thread and read by process() on the audio thread.
*/
class GestureEngine
{
public:
    GestureEngine() = default;

    //==============================================================================
    /** Slice or period length of a note division in whole samples at the stored
        tempo and rate, at most maxDivisionSamples, or -1 when a rate or tempo
        makes it meaningless (NaN or negative). */
    int divisionLength (int divisionIndex) const noexcept;

    /** Sizes the capture buffer for one "speed" slice, clears it, rewinds it. */
    void prepareCapture();

    /** Begins a new period: capture buffer, period length, counters, ramps 0 to 5.
        The period's length takes in the fraction of a sample that the periods
        before it owe (periodCarry). */
    void restartPeriod();

    /** Periods count from here on: nothing owed. While stopped and when prepared. */
    void resetPeriodCarry() noexcept;

    /** Rewrites the wet buffer in place. While stopped it leaves it unchanged. */
    void process (juce::AudioBuffer<float>& wet, float hostTempo, bool playing);

    float gestureCurve (float x, bool inverted) const noexcept;
    float readInterpolated (float position, int length, int channel) const noexcept;

    /** Reserves capture memory for the longest division at reserveTempo (or at
        the stored tempo if that is slower, up to maxDivisionSamples), for the
        current channel count, so that neither "speed" nor a falling host tempo
        makes the audio thread allocate, and writes all of it so that its pages
        are in memory. Never shrinks the memory. Called while not processing. */
    void reserveCapture();

    //==============================================================================
    /** Host tempos taken over by the engine; outside this band (or not finite)
        the stored tempo stays. */
    static constexpr float minTempo = 1.0f;
    static constexpr float maxTempo = 1000.0f;

    /** The slowest tempo hosts commonly offer: capture memory is held for it.
        Below it a period restart may still grow the buffer, keeping the output
        exact. */
    static constexpr float reserveTempo = 20.0f;

    /** Longest slice or period, in samples (about 380 s at 44.1 kHz, 87 s at
        192 kHz): longer ones are cut to it. */
    static constexpr int maxDivisionSamples = 1 << 24;

    //==============================================================================
    float sampleRate = 44100.0f;
    int numChannels = 0;
    float bpm = 120.0f;

    RelaxedAtomic<bool> on { true };
    RelaxedAtomic<int> speedIndex { 7 };
    RelaxedAtomic<int> refreshIndex { 16 };
    RelaxedAtomic<float> depth { 100.0f };
    RelaxedAtomic<float> shape { 0.5f };
    RelaxedAtomic<float> offset { 0.0f };
    RelaxedAtomic<float> slice { 0.0f };
    RelaxedAtomic<float> inputGainDb { 0.0f };
    RelaxedAtomic<float> mixPercent { 100.0f };
    RelaxedAtomic<float> outputGainDb { 0.0f };

    juce::AudioBuffer<float> captureBuffer;
    int writePosition = 0;
    int periodLength = 0;
    int periodCounter = 0;
    int offsetCounter = 0;

    /** Periods are whole samples, the beat is not: the fraction of a sample that
        the periods played since the transport started still owe, and what it
        becomes when the current period ends. Without it the gestures would run
        ahead of the host's beat by up to a sample per period. */
    double periodCarry = 0.0;
    double pendingCarry = 0.0;

    /** 0-1 motion crossfade, 2-3 slice back to the effect, 4-5 slice out to the
        input, 6-7 fade-in, 8-9 fade-out; channel ch uses member (ch & 1). */
    std::array<CrossfadeRamp, 10> ramps;

private:
    /** A division's length in samples at any tempo, in single precision and
        not yet truncated. */
    float exactLength (int divisionIndex, float tempo) const noexcept;

    /** divisionLength at any tempo. */
    int lengthAt (int divisionIndex, float tempo) const noexcept;

    /** First value of offsetCounter at which the current period's wait is over. */
    int waitEnd() const noexcept;

    /** Samples from here on that neither record nor fade: 0 or 1 when the next
        sample needs the full per-sample path. */
    int idleStretch (int samplesLeft, int numWetChannels) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureEngine)
};
