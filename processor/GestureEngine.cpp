#include "processor/GestureEngine.h"
#include "processor/ParameterSet.h"

#include <cmath>

namespace
{
    constexpr float driveGain = 1.4125376f; // 10^0.15, +3 dB into tanh

    bool isUsableTempo (float tempo) noexcept
    {
        return tempo >= GestureEngine::minTempo && tempo <= GestureEngine::maxTempo;
    }
}

//==============================================================================
int GestureEngine::divisionLength (int divisionIndex) const noexcept
{
    return lengthAt (divisionIndex, bpm);
}

float GestureEngine::exactLength (int divisionIndex, float tempo) const noexcept
{
    const auto beats = noteDivisions[(size_t) juce::jlimit (0, numNoteDivisions - 1, divisionIndex)].beats;
    return ((60.0f / tempo) * beats) * sampleRate;
}

int GestureEngine::lengthAt (int divisionIndex, float tempo) const noexcept
{
    const float samples = exactLength (divisionIndex, tempo);

    // Also false for NaN: such a length means nothing, and casting it would be undefined.
    if (! (samples >= 0.0f))
        return -1;

    return samples > (float) maxDivisionSamples ? maxDivisionSamples : (int) samples;
}

void GestureEngine::prepareCapture()
{
    const int sliceLength = divisionLength (speedIndex);

    if (numChannels > 0 && sliceLength > 0)
        captureBuffer.setSize (numChannels, sliceLength, false, false, true);

    captureBuffer.clear();
    writePosition = 0;
}

void GestureEngine::reserveCapture()
{
    // Whatever tempo the engine held (also one too slow to fit), the room for
    // reserveTempo is there.
    const float slowest = bpm < reserveTempo ? bpm : reserveTempo;
    const int longest = juce::jmax (lengthAt (numNoteDivisions - 1, reserveTempo),
                                    lengthAt (numNoteDivisions - 1, slowest));

    // The buffer compares bytes, not samples: it allocates only when this shape
    // needs more than it already holds, whatever earlier preparations left.
    if (numChannels > 0 && longest > 0)
    {
        captureBuffer.setSize (numChannels, longest, false, false, true);

        // Write every page now: fresh memory is only mapped in when first
        // written, which would otherwise happen on the audio thread.
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::clear (captureBuffer.getWritePointer (ch), longest);
    }
}

void GestureEngine::restartPeriod()
{
    prepareCapture();

    const float exact = exactLength (refreshIndex, bpm);

    // A meaningless length keeps the period that runs; one too long to count
    // is cut, and owes nothing.
    if (exact > (float) maxDivisionSamples)
    {
        periodLength = maxDivisionSamples;
        pendingCarry = 0.0;
    }
    else if (exact >= 0.0f)
    {
        const double due = (double) exact + periodCarry;
        periodLength = (int) due;
        pendingCarry = due - (double) periodLength;
    }

    periodCounter = 0;
    offsetCounter = 0;

    for (int r = 0; r < 6; ++r)
        ramps[(size_t) r].reset();
}

void GestureEngine::resetPeriodCarry() noexcept
{
    periodCarry = 0.0;
    pendingCarry = 0.0;
}

//==============================================================================
float GestureEngine::gestureCurve (float x, bool inverted) const noexcept
{
    if (x >= 0.5f)
        x = x - 0.5f;

    float s = shape / 100.0f;

    if (inverted)
        s = 1.0f - s;

    const float d = depth / 100.0f * 0.5f + 0.5f;
    return d * ((1.0f - s) * 2.0f * x * x + s * 16.0f * x * x * x * x * x) + (1.0f - d) * x;
}

float GestureEngine::readInterpolated (float position, int length, int channel) const noexcept
{
    float x = position;

    if (x >= (float) length)
        x = x - (float) length;

    int i0 = (int) std::floor (x);
    int i1 = (int) std::ceil (x);

    if (i0 >= length) i0 -= length;
    if (i1 >= length) i1 -= length;

    // Every position the engine asks for lies in [0, length); the limits only
    // keep a stray rounding inside the buffer.
    i0 = juce::jlimit (0, length - 1, i0);
    i1 = juce::jlimit (0, length - 1, i1);

    const float* s = captureBuffer.getReadPointer (channel);
    return s[i0] + (s[i1] - s[i0]) * (x - (float) i0);
}

//==============================================================================
int GestureEngine::waitEnd() const noexcept
{
    // The wait holds while wait > offsetCounter, so it ends at ceil (wait).
    const float wait = (float) (periodLength - 1) * (offset / 100.0f);
    return wait > (float) offsetCounter ? (int) std::ceil (wait) : offsetCounter;
}

int GestureEngine::idleStretch (int samplesLeft, int numWetChannels) const noexcept
{
    if (! on || ! ramps[6].done || (numWetChannels > 1 && ! ramps[7].done))
        return 0;

    int stretch = juce::jmin (periodLength - periodCounter, samplesLeft);

    if (writePosition < captureBuffer.getNumSamples() - 1)
        stretch = juce::jmin (stretch, waitEnd() - offsetCounter);

    return stretch;
}

//==============================================================================
void GestureEngine::process (juce::AudioBuffer<float>& wet, float hostTempo, bool playing)
{
    if (! playing)
    {
        resetPeriodCarry();
        restartPeriod();
        return;
    }

    const int numWetChannels = wet.getNumChannels();
    const int numSamples = wet.getNumSamples();

    const bool tempoUsable = isUsableTempo (hostTempo);
    const int hostHundredths = tempoUsable ? (int) (hostTempo * 100.0f) : 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const bool tempoChanged = tempoUsable && (int) (bpm * 100.0f) != hostHundredths;

        if (tempoChanged)
            bpm = hostTempo;

        // A period that has not played a sample yet (the first after a start
        // or a load, or one due now) takes its lengths from the host's tempo,
        // so that it lands on the beat. Taking the tempo over first restarts
        // a period due now once, not once per tempo. Only a period that has
        // ended passes on what it owed.
        const bool periodEnded = periodCounter >= periodLength;

        if (periodEnded)
            periodCarry = pendingCarry;

        if (periodEnded || (tempoChanged && periodCounter == 0))
            restartPeriod();

        // A stretch where nothing is recorded and the fade-in has finished
        // leaves the wet samples as they are: move the counters over it at once.
        if (const int stretch = idleStretch (numSamples - i, numWetChannels); stretch > 1)
        {
            offsetCounter += juce::jmin (stretch, waitEnd() - offsetCounter);
            periodCounter += stretch;
            ramps[8].reset();
            ramps[9].reset();
            i += stretch - 1;
            continue;
        }

        const int Ls = captureBuffer.getNumSamples();
        const int W = writePosition;
        bool recording = W < Ls - 1;
        const float wait = (float) (periodLength - 1) * (offset / 100.0f);

        if (wait > (float) offsetCounter)
        {
            recording = false;
            ++offsetCounter;
        }

        const int captureChannels = captureBuffer.getNumChannels();

        for (int ch = 0; ch < numWetChannels; ++ch)
        {
            const int k = ch & 1;
            float* samples = wet.getWritePointer (ch);
            const float x = samples[i];
            float o = x;

            // A channel the capture buffer was not prepared for stays dry.
            if (recording && ch < captureChannels)
            {
                captureBuffer.getWritePointer (ch)[W] = x;

                const float Lf = (float) Ls;
                const float h = Lf * 0.5f;
                const float A = (float) W / Lf;

                float r1, r2;

                if (A < 0.5f)
                {
                    r1 = readInterpolated ((float) W - gestureCurve (A, true) * h * (shape / 100.0f * 0.3f + 0.4f), Ls, ch);
                    r2 = captureBuffer.getReadPointer (ch)[0];
                }
                else
                {
                    r1 = readInterpolated (Lf * 0.4999f - gestureCurve (0.4999f, true) * h * 0.7f, Ls, ch);
                    r2 = readInterpolated (gestureCurve (A, false) * h, Ls, ch);
                }

                if (W >= (int) (h - sampleRate * 0.005f))
                    r1 = ramps[(size_t) k].step (r1, r2);

                const float y = std::tanh (driveGain * r1);

                const float S = slice;
                const float E = Lf * 0.5f;
                const float F = (float) (int) ((1.0f - std::abs (S) / 100.0f) * E);
                const bool dryZone = S > 0.005f ? (float) W < E - F
                                                : (float) W >= F + E;

                o = dryZone ? ramps[(size_t) (4 + k)].step (y, x)
                            : ramps[(size_t) (2 + k)].step (x, y);
            }

            if (on)
            {
                o = ramps[(size_t) (6 + k)].step (0.0f, o);
                ramps[8].reset();
                ramps[9].reset();
            }
            else
            {
                o = ramps[(size_t) (8 + k)].step (o, 0.0f);
                ramps[6].reset();
                ramps[7].reset();
            }

            samples[i] = o;
        }

        if (recording)
            ++writePosition;

        ++periodCounter;
    }
}
