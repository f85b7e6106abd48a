/*
 * Checks GestureEngine's parts on their own: the CrossfadeRamp's linear blend and hold, the sample
 * lengths divisionLength derives from tempo and rate, what restartPeriod sizes and resets, and
 * that host tempos process must not take over leave bpm, slice and period unchanged. Each test
 * builds its own engine and sets its public fields directly, so no state carries from one case to
 * the next.
 */
#include "processor/GestureEngine.h"

#include <gtest/gtest.h>

TEST (CrossfadeRamp, BlendsForItsLengthThenHolds)
{
    // The pairs make the length the rate divided by 100, truncated: 22050 gives 220.5, so 220
    // steps.
    for (const auto& [rate, length] : { std::pair { 22050.0f, 220 }, { 44100.0f, 441 }, { 48000.0f, 480 },
                                       { 88200.0f, 882 }, { 96000.0f, 960 }, { 192000.0f, 1920 } })
    {
        CrossfadeRamp ramp;
        ramp.sampleRate = rate;
        EXPECT_EQ (ramp.length(), length);

        // The first step has blend factor zero and returns the start value exactly.
        EXPECT_EQ (ramp.step (2.0f, 10.0f), 2.0f);

        for (int t = 1; t < length; ++t)
        {
            const float f = (float) t / (float) length;
            // Exact equality, so step must compute the blend in this form; e.g. at 44100 Hz, t =
            // 220 gives f = 220/441 ≈ 0.499 and about 5.99.
            ASSERT_EQ (ramp.step (2.0f, 10.0f), (1.0f - f) * 2.0f + f * 10.0f);
        }

        EXPECT_FALSE (ramp.done);
        // The step at t = length returns the end value and sets done; every later step holds it.
        EXPECT_EQ (ramp.step (2.0f, 10.0f), 10.0f);
        EXPECT_TRUE (ramp.done);
        EXPECT_EQ (ramp.step (2.0f, 10.0f), 10.0f);

        // reset rewinds the ramp, so the blend starts again from the start value.
        ramp.reset();
        EXPECT_EQ (ramp.step (2.0f, 10.0f), 2.0f);
    }
}

TEST (GestureEngine, DivisionLengths)
{
    GestureEngine e;
    // The expected lengths match 120 BPM at 44100 Hz, 22050 samples a beat, truncated: index 7 is
    // a quarter beat, 5512.5 → 5512; index 0 is 1/24 beat, 918.75 → 918.
    EXPECT_EQ (e.divisionLength (0), 918);
    EXPECT_EQ (e.divisionLength (7), 5512);
    EXPECT_EQ (e.divisionLength (10), 11025);
    EXPECT_EQ (e.divisionLength (16), 44100);

    e.bpm = 128.0f;
    // Index 13 is one beat: 60/128 × 44100 = 20671.875 → 20671.
    EXPECT_EQ (e.divisionLength (13), 20671);
}

TEST (GestureEngine, RestartPeriodSizesClearsAndResetsOnlyTheFirstSixRamps)
{
    GestureEngine e;
    EXPECT_EQ ((float) e.shape, 0.5f);

    e.prepareCapture(); // no channels yet: stays empty
    EXPECT_EQ (e.captureBuffer.getNumChannels(), 0);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 0);

    e.numChannels = 2;
    e.writePosition = 9;
    e.periodCounter = 4;
    e.offsetCounter = 2;

    // Every ramp is set mid-fade and finished, so the test can see which ones restartPeriod
    // rewinds.
    for (auto& ramp : e.ramps)
    {
        ramp.position = 5;
        ramp.done = true;
    }

    e.restartPeriod();

    // The capture buffer takes numChannels and the default speed's length (index 7, 5512), cleared
    // to silence; the period takes the default refresh's (index 16, 44100).
    EXPECT_EQ (e.captureBuffer.getNumChannels(), 2);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 5512);
    EXPECT_EQ (e.captureBuffer.getMagnitude (0, 5512), 0.0f);
    EXPECT_EQ (e.periodLength, 44100);
    EXPECT_EQ (e.writePosition, 0);
    EXPECT_EQ (e.periodCounter, 0);
    EXPECT_EQ (e.offsetCounter, 0);

    // Only ramps 0 to 5 are rewound; ramps 6 to 9 keep position 5.
    for (size_t r = 0; r < 10; ++r)
        EXPECT_EQ (e.ramps[r].position, r < 6 ? 0 : 5) << r;
}

// Whatever tempo a host reports, the engine never crashes, overflows a
// conversion, or sizes an absurd buffer: tempos outside [1, 1000] BPM and
// non-finite ones are not taken over, so buffer and period stay as they are.
TEST (GestureEngine, UnusableHostTemposAreNotTakenOver)
{
    // Below 1, above 1000, non-finite, and values whose conversions to sample counts would be
    // absurd.
    const float tempos[] { 0.0f, -120.0f, 1.0e-9f, 0.5f, 1.0e12f, 1001.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (float tempo : tempos)
    {
        GestureEngine e;
        e.numChannels = 2;
        e.sampleRate = 48000.0f;
        e.restartPeriod();
        const int slice = e.captureBuffer.getNumSamples();
        const int period = e.periodLength;

        juce::AudioBuffer<float> wet (2, 4096);
        // 30 blocks of 4096 samples, 122880 in all, so any period restart within them would have
        // taken an accepted tempo over.
        for (int block = 0; block < 30; ++block)
        {
            wet.clear();
            e.process (wet, tempo, true);
        }

        EXPECT_EQ (e.bpm, 120.0f) << tempo;
        EXPECT_EQ (e.captureBuffer.getNumSamples(), slice) << tempo;
        EXPECT_EQ (e.periodLength, period) << tempo;
    }

    // Both ends of the accepted range are included, and one 16-sample block is enough to take the
    // tempo over.
    for (float tempo : { 1.0f, 20.0f, 999.0f, 1000.0f })
    {
        GestureEngine e;
        e.numChannels = 1;
        e.restartPeriod();
        juce::AudioBuffer<float> wet (1, 16);
        wet.clear();
        e.process (wet, tempo, true);
        EXPECT_EQ (e.bpm, tempo);
    }
}
