// The engine's timeline stated as samples: where each period records, where the
// motion crossfade starts and ends, where the dry zones lie, how the fades run.
// Expected values come from the closed forms of the rules, evaluated here.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
    constexpr int sliceLength = 5512;  // "1/16" at 120 BPM, 44.1 kHz
    constexpr int periodLength = 44100; // "1/2"
    constexpr int fadeLength = 441;

    float blend (float from, float to, int step, int length = fadeLength)
    {
        const float f = (float) step / (float) length;
        return (1.0f - f) * from + f * to;
    }
}

//==============================================================================
// A constant input shows the period's layout: the driven value tanh(+3 dB x c)
// while W runs from 0 to 5510, faded in from the input over 441 samples, and
// the input itself for the remaining 38589 samples of each 44100.
TEST (GestureTimeline, PeriodRecordsOneSliceThenPassesTheInput)
{
    GestureEngine e;
    prepareEngine (e, 1);
    skipFadeIn (e);

    EXPECT_EQ (e.captureBuffer.getNumSamples(), sliceLength);
    EXPECT_EQ (e.periodLength, periodLength);

    const float c = 0.5f;
    const float y = std::tanh (driveGain * c);
    const auto out = run (e, constant (1, 2 * periodLength, c), 120.0f, 512);

    for (int n = 0; n < 2 * periodLength; ++n)
    {
        const int w = n % periodLength;
        const float o = out.getSample (0, n);

        if (w == 0)
            ASSERT_EQ (o, c) << n;
        else if (w < fadeLength)
            ASSERT_NEAR (o, blend (c, y, w), 1.0e-6f) << n;
        else if (w <= sliceLength - 2)
            ASSERT_NEAR (o, y, 1.0e-6f) << n;
        else
            ASSERT_EQ (o, c) << n;
    }
}

//==============================================================================
// With a counter input (sample n holds n/8192) a read at position p returns
// p/8192, so the motion can be written down in closed form: the trailing read
// at W - inverted(A) x h x factor, fixed from the midpoint at 0.4999 Ls -
// inverted(0.4999) x h x 0.7, the replay at the slice start and then at
// curve(A - 0.5) x h, crossfaded over 441 steps from the first W at or above
// (int)(h - 220.5). Shape 0: curve d 2x^2 + (1 - d) x, inverted d 16x^5 +
// (1 - d) x, factor 0.4; shape 100 swaps the forms and uses 0.7. d is 0.5 at
// depth 0 and 1 at depth 100.
TEST (GestureTimeline, MotionFollowsTheCurvesAndCrossfadesOnTime)
{
    const struct
    {
        const char* name;
        float bpm;
        int speed, refresh;
        int slice, period;
        int fadeFirst, midpoint, fadeDone; // fadeDone -1: the ramp never finishes
    } cases[] {
        { "1/16 at 120", 120.0f, 7, 16, 5512, 44100, 2535, 2756, 2976 },
        { "1/64 T at 300", 300.0f, 0, 7, 367, 2205, 0, 184, -1 },
    };

    for (const auto& c : cases)
    {
        for (const float depth : { 0.0f, 100.0f })
        {
            for (const float shape : { 0.0f, 100.0f })
            {
                SCOPED_TRACE (testing::Message() << c.name << ", depth " << depth << ", shape " << shape);

                GestureEngine e;
                e.bpm = c.bpm;
                e.speedIndex = c.speed;
                e.refreshIndex = c.refresh;
                prepareEngine (e, 1);
                e.depth = depth;
                e.shape = shape;
                skipFadeIn (e);

                ASSERT_EQ (e.captureBuffer.getNumSamples(), c.slice);
                ASSERT_EQ (e.periodLength, c.period);

                const double d = depth == 0.0f ? 0.5 : 1.0;
                const auto square = [d] (double x) { return d * 2.0 * x * x + (1.0 - d) * x; };
                const auto fifth = [d] (double x) { return d * 16.0 * std::pow (x, 5.0) + (1.0 - d) * x; };
                const auto forward = [&] (double x) { return shape == 0.0f ? square (x) : fifth (x); };
                const auto inverted = [&] (double x) { return shape == 0.0f ? fifth (x) : square (x); };
                const double factor = shape == 0.0f ? 0.4 : 0.7;
                const double h = c.slice * 0.5;

                juce::AudioBuffer<float> counter (1, c.period);

                for (int n = 0; n < c.period; ++n)
                    counter.setSample (0, n, (float) n / 8192.0f);

                // One sample per call, to watch the motion ramp's own state.
                int firstStepped = -1, firstDone = -1;
                juce::AudioBuffer<float> out (1, c.period);

                for (int n = 0; n < c.period; ++n)
                {
                    juce::AudioBuffer<float> one (1, 1);
                    one.setSample (0, 0, counter.getSample (0, n));
                    e.process (one, c.bpm, true);
                    out.setSample (0, n, one.getSample (0, 0));

                    if (firstStepped < 0 && e.ramps[0].position > 0) firstStepped = n;
                    if (firstDone < 0 && e.ramps[0].done) firstDone = n;
                }

                EXPECT_EQ (firstStepped, c.fadeFirst);
                EXPECT_EQ (firstDone, c.fadeDone);

                if (c.fadeDone < 0)
                {
                    // Only the recorded samples step the ramps: Ls - 1 of them.
                    EXPECT_EQ (e.ramps[0].position, c.slice - 1);
                    EXPECT_EQ (e.ramps[2].position, c.slice - 1);
                    EXPECT_FALSE (e.ramps[2].done);
                }

                for (int w = 0; w < c.period; ++w)
                {
                    const float x = counter.getSample (0, w);
                    const float o = out.getSample (0, w);

                    if (w > c.slice - 2)
                    {
                        ASSERT_EQ (o, x) << w;
                        continue;
                    }

                    const double a = (double) w / c.slice;
                    const bool secondHalf = w >= c.midpoint;
                    const double trail = secondHalf ? c.slice * 0.4999 - inverted (0.4999) * h * 0.7
                                                    : w - inverted (a) * h * factor;
                    const double replay = secondHalf ? forward (a - 0.5) * h : 0.0;

                    double r = trail;

                    if (c.fadeDone >= 0 && w >= c.fadeDone)
                        r = replay;
                    else if (w >= c.fadeFirst)
                    {
                        const double f = (double) (w - c.fadeFirst) / fadeLength;
                        r = (1.0 - f) * trail + f * replay;
                    }

                    const double y = std::tanh (std::pow (10.0, 0.15) * r / 8192.0);
                    const double g = w < fadeLength ? (double) w / fadeLength : 1.0;
                    const double expected = (1.0 - g) * x + g * y;

                    ASSERT_NEAR (o, expected, 1.0e-6) << "W " << w;
                }
            }
        }
    }
}

//==============================================================================
TEST (GestureTimeline, HalfOffsetWaitsHalfThePeriod)
{
    GestureEngine e;
    prepareEngine (e, 1);
    skipFadeIn (e);
    e.offset = 50.0f;

    // wait = 44099 x 0.5 = 22049.5: samples 0 to 22049 pass, recording starts at 22050.
    constexpr int start = 22050;
    const float c = -0.25f;
    const float y = std::tanh (driveGain * c);

    auto block = constant (1, start, c);
    e.process (block, 120.0f, true);
    EXPECT_EQ (e.writePosition, 0);
    EXPECT_EQ (e.offsetCounter, start);

    auto one = constant (1, 1, c);
    e.process (one, 120.0f, true);
    EXPECT_EQ (e.writePosition, 1);

    GestureEngine f;
    prepareEngine (f, 1);
    skipFadeIn (f);
    f.offset = 50.0f;
    const auto out = run (f, constant (1, 2 * periodLength, c), 120.0f, 1000);

    for (int n = 0; n < 2 * periodLength; ++n)
    {
        const int p = n % periodLength;
        const float o = out.getSample (0, n);

        if (p <= start || p > start + sliceLength - 2)
            ASSERT_EQ (o, c) << n;
        else if (p < start + fadeLength)
            ASSERT_NEAR (o, blend (c, y, p - start), 1.0e-6f) << n;
        else
            ASSERT_NEAR (o, y, 1.0e-6f) << n;
    }
}

// Offset 100: the wait is 44099 samples, so each period records only its last
// sample before the restart cuts it. That sample is the driven value when the
// slice is above 0.005 (its dry zone begins with the driven value), and the
// input otherwise (the fade back to the effect begins with the input).
TEST (GestureTimeline, FullOffsetRecordsOneSamplePerPeriod)
{
    const struct { float slice; bool driven; } cases[] {
        { 0.0f, false }, { 0.01f, true }, { 50.0f, true }, { 100.0f, true },
        { -0.01f, false }, { -50.0f, false }, { -100.0f, false },
    };

    const auto input = noise (1, 3 * periodLength, 7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slice);
        GestureEngine e;
        prepareEngine (e, 1);
        skipFadeIn (e);
        e.offset = 100.0f;
        e.slice = c.slice;

        const auto out = run (e, input, 120.0f, 4096);

        for (int n = 0; n < input.getNumSamples(); ++n)
        {
            const float x = input.getSample (0, n);
            const bool last = n % periodLength == periodLength - 1;
            ASSERT_EQ (out.getSample (0, n), last && c.driven ? std::tanh (driveGain * x) : x) << n;
        }
    }
}

//==============================================================================
// Slice S: E = 2756, F = (int)((1 - |S|/100) E). Above 0.005 the dry zone is
// W < E - F, otherwise W >= F + E. Entering a zone starts that zone's ramp from
// the signal it leaves; each ramp runs 441 steps.
TEST (GestureTimeline, SliceHandsPartOfTheSliceBackToTheInput)
{
    struct Segment { int first; bool toDry; };
    const struct { float slice; std::vector<Segment> segments; } cases[] {
        { 0.0f,    { { 0, false } } },
        { 50.0f,   { { 0, true }, { 1378, false } } },
        { -50.0f,  { { 0, false }, { 4134, true } } },
        { 100.0f,  { { 0, true }, { 2756, false } } },
        { -100.0f, { { 0, false }, { 2756, true } } },
        { 0.01f,   { { 0, true }, { 1, false } } },
    };

    const float c = 0.5f;
    const float y = std::tanh (driveGain * c);

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.slice);
        GestureEngine e;
        prepareEngine (e, 1);
        skipFadeIn (e);
        e.slice = tc.slice;

        const auto out = run (e, constant (1, periodLength, c), 120.0f, 333);

        for (int w = 0; w < periodLength; ++w)
        {
            const float o = out.getSample (0, w);

            if (w > sliceLength - 2)
            {
                ASSERT_EQ (o, c) << w;
                continue;
            }

            const Segment* seg = nullptr;

            for (const auto& s : tc.segments)
                if (w >= s.first)
                    seg = &s;

            const float from = seg->toDry ? y : c;
            const float to = seg->toDry ? c : y;
            const int step = w - seg->first;

            if (step == 0 && ! seg->toDry)
                ASSERT_EQ (o, c) << w;
            else if (step < fadeLength)
                ASSERT_NEAR (o, blend (from, to, step), 1.0e-6f) << w;
            else if (seg->toDry)
                ASSERT_EQ (o, c) << w;
            else
                ASSERT_NEAR (o, y, 1.0e-6f) << w;
        }
    }
}

//==============================================================================
TEST (GestureTimeline, TempoIsTakenOverInHundredths)
{
    GestureEngine e;
    prepareEngine (e, 1);
    e.bpm = 120.009f;
    auto block = noise (1, 600, 1);
    e.process (block, 120.004f, true);
    EXPECT_EQ (e.bpm, 120.009f) << "both are 12000 hundredths";
}

// A period that has not played a sample yet takes the host's tempo at once: the
// first one after a start (a new instance still holds 120 BPM, an old one the
// tempo it last played at) lands on the beat. "1/8" slices every "1/4" at 48 kHz.
TEST (GestureTimeline, FirstPeriodAfterAStartFollowsTheHostTempo)
{
    const struct { float host; int slice, period, secondPeriod; } cases[] {
        { 97.0f,   14845, 29690, 29691 }, // 29690.72 samples: the second also pays what the first owes
        { 128.0f,  11250, 22500, 22500 },
        { 120.01f, 11999, 23998, 23998 },
    };

    const float c = 0.5f;

    for (const bool playedBefore : { false, true })
    {
        for (const auto& k : cases)
        {
            SCOPED_TRACE (testing::Message() << k.host << (playedBefore ? " BPM after playing at 120 and stopping" : " BPM"));
            GestureEngine e;
            e.speedIndex = 10;
            e.refreshIndex = 13;
            prepareEngine (e, 1, 48000.0f);
            skipFadeIn (e);

            if (playedBefore)
            {
                run (e, noise (1, 30000, 2), 120.0f, 256);
                run (e, constant (1, 512, c), k.host, 256, {}, false);
            }

            const auto out = run (e, constant (1, 2 * k.period, c), k.host, 256);

            EXPECT_EQ (e.bpm, k.host);
            EXPECT_EQ (e.periodLength, k.secondPeriod);
            EXPECT_EQ (e.periodCounter, k.period) << "the second period starts where the first one's length ends";
            EXPECT_EQ (e.captureBuffer.getNumSamples(), k.slice);
            EXPECT_EQ (e.captureBuffer.getSample (0, 0), c) << "the period's first sample is recorded";

            // Both periods record W 0 to slice - 2, then pass the input.
            for (const int periodStart : { 0, k.period })
            {
                EXPECT_EQ (out.getSample (0, periodStart), c);
                EXPECT_NE (out.getSample (0, periodStart + k.slice - 2), c);
                EXPECT_EQ (out.getSample (0, periodStart + k.slice - 1), c);
            }
        }
    }
}

// Once a period has played a sample it keeps its lengths; the new tempo
// applies from the next restart.
TEST (GestureTimeline, TempoChangeWithinAPeriodAppliesAtTheNextRestart)
{
    const struct { float host; int slice, period; } cases[] {
        { 120.01f, 5512, 44096 },
        { 90.0f, 7350, 58800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        GestureEngine e;
        prepareEngine (e, 1);
        skipFadeIn (e);

        auto first = constant (1, 1, 0.5f);
        e.process (first, 120.0f, true);

        auto rest = constant (1, periodLength - 1, 0.5f);
        e.process (rest, c.host, true);
        EXPECT_EQ (e.bpm, c.host);
        EXPECT_EQ (e.captureBuffer.getNumSamples(), sliceLength);
        EXPECT_EQ (e.periodLength, periodLength);
        EXPECT_EQ (e.periodCounter, periodLength);

        const auto out = run (e, constant (1, c.period, 0.5f), c.host, 1024);
        EXPECT_EQ (e.captureBuffer.getNumSamples(), c.slice);
        EXPECT_EQ (e.periodLength, c.period);
        EXPECT_EQ (e.periodCounter, c.period);

        // Recording now covers W 0 to slice - 2.
        EXPECT_NE (out.getSample (0, c.slice - 2), 0.5f);
        EXPECT_EQ (out.getSample (0, c.slice - 1), 0.5f);
    }
}

//==============================================================================
// Periods are whole samples, the beat is not: each period also pays the
// fraction of a sample the ones before it owe, so the n-th period starts within
// a sample of n exact lengths, for minutes, however the blocks fall. Where the
// length is whole nothing is owed.
TEST (GestureTimeline, PeriodsStayOnTheBeatForMinutes)
{
    const struct { float rate, tempo; int refresh, block; } cases[] {
        { 44100.0f,  128.0f,  7,  512 },  // "1/16": 5167.97 samples
        { 44100.0f,  128.0f,  13, 333 },  // "1/4"
        { 48000.0f,  97.0f,   13, 1024 },
        { 96000.0f,  133.33f, 9,  256 },  // "1/8 T"
        { 192000.0f, 173.5f,  4,  4096 }, // "1/32"
        { 22050.0f,  87.3f,   16, 64 },
        { 44100.0f,  120.0f,  16, 512 },  // whole: 44100
        { 48000.0f,  120.0f,  7,  100 },  // whole: 6000
    };

    constexpr double seconds = 300.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.tempo << " BPM, refresh " << noteDivisions[(size_t) c.refresh].text);
        GestureEngine e;
        e.speedIndex = 0;
        e.refreshIndex = c.refresh;
        e.bpm = c.tempo;
        prepareEngine (e, 1, c.rate);

        const double exact = (double) (((60.0f / c.tempo) * noteDivisions[(size_t) c.refresh].beats) * c.rate);
        const bool whole = exact == std::floor (exact);
        auto block = constant (1, c.block, 0.5f);
        juce::int64 played = 0, lastStart = 0;
        int period = 0;
        double worst = 0.0;

        for (; played < (juce::int64) (seconds * c.rate); played += c.block)
        {
            e.process (block, c.tempo, true);

            // Blocks are shorter than a period: at most one start in each.
            if (const auto start = played + c.block - e.periodCounter; start != lastStart)
            {
                ++period;
                lastStart = start;
                worst = std::max (worst, std::abs ((double) start - period * exact));
                ASSERT_LT (worst, 1.0) << "period " << period << " starts at " << start << ", not at " << period * exact;
            }
        }

        EXPECT_EQ (period, (int) std::ceil ((double) played / exact) - 1) << "every period seen";

        if (whole)
        {
            EXPECT_EQ (worst, 0.0);
        }
    }
}

// A division too long to count (more than maxDivisionSamples) is cut to that
// length, and the period that ran before is not kept: at 1 BPM "2 BARS" is one
// gesture in over six minutes, not one every 4 s. The cut period owes nothing,
// also after periods that owed a fraction of a sample.
TEST (GestureTimeline, TooLongDivisionsAreCutToTheLongestLength)
{
    const struct { float rate, before, tempo; int speed, refresh, slice; } cases[] {
        { 44100.0f,  120.0f, 1.0f, 7,  19, 661500 },
        { 96000.0f,  120.0f, 2.0f, 7,  19, 720000 },
        { 192000.0f, 120.0f, 5.0f, 7,  19, 576000 },
        { 96000.0f,  120.0f, 1.0f, 18, 18, GestureEngine::maxDivisionSamples },
        { 44100.0f,  127.0f, 1.0f, 7,  19, 661500 }, // 166677.17 samples before the cut
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.before << " then " << c.tempo << " BPM");
        GestureEngine e;
        e.speedIndex = c.speed;
        e.refreshIndex = c.refresh;
        prepareEngine (e, 1, c.rate);

        run (e, constant (1, 1000, 0.5f), c.before, 256);
        const int periodBefore = e.periodLength;
        run (e, constant (1, periodBefore - 1000 + 10, 0.5f), c.tempo, 4096);

        EXPECT_EQ (e.bpm, c.tempo);
        EXPECT_EQ (e.periodLength, GestureEngine::maxDivisionSamples);
        EXPECT_EQ (e.periodCounter, 10);
        EXPECT_EQ (e.pendingCarry, 0.0);
        EXPECT_EQ (e.captureBuffer.getNumSamples(), c.slice);
        EXPECT_EQ (e.divisionLength (c.refresh), GestureEngine::maxDivisionSamples);
    }
}

//==============================================================================
// With offset 100 and slice 0 the engine passes its input (the one recorded
// sample per period starts its fade from the input), so only "on" acts.
TEST (GestureTimeline, OnOffFadesTakeTenMilliseconds)
{
    for (const auto& [rate, length] : { std::pair { 44100.0f, 441 }, { 48000.0f, 480 } })
    {
        SCOPED_TRACE (rate);
        GestureEngine e;
        prepareEngine (e, 2, rate);
        e.offset = 100.0f;

        const float c = 0.75f;
        const int offAt = 3 * length;
        const int onAgainAt = offAt + 45000; // across a period restart
        const int offMidFadeAt = onAgainAt + length / 2;
        const int total = offMidFadeAt + 2 * length;

        // A state change at any sample: one-sample blocks.
        const auto out = run (e, constant (2, total, c), 120.0f, 1, [&] (int n)
        {
            if (n == offAt) e.on = false;
            if (n == onAgainAt) e.on = true;
            if (n == offMidFadeAt) e.on = false;
        });

        for (int n = 0; n < total; ++n)
        {
            float expected;

            if (n < offAt)              expected = blend (0.0f, c, juce::jmin (n, length), length);
            else if (n < onAgainAt)     expected = blend (c, 0.0f, juce::jmin (n - offAt, length), length);
            else if (n < offMidFadeAt)  expected = blend (0.0f, c, n - onAgainAt, length);
            else                        expected = blend (c, 0.0f, juce::jmin (n - offMidFadeAt, length), length);

            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (out.getSample (ch, n), expected) << n << " ch " << ch;
        }

        // Switching off in the middle of a fade-in starts from the full level.
        EXPECT_EQ (out.getSample (0, offMidFadeAt), c);
        EXPECT_EQ (out.getSample (0, offAt + length), 0.0f);
        EXPECT_EQ (out.getSample (0, onAgainAt - 1), 0.0f);
    }
}

//==============================================================================
TEST (GestureTimeline, StoppedTransportLeavesTheWetBufferUnchanged)
{
    const struct { bool on; int speed; float slice, offset, depth; } settings[] {
        { true, 7, 0.0f, 0.0f, 100.0f },
        { false, 7, 0.0f, 0.0f, 100.0f },
        { true, 19, 100.0f, 50.0f, 0.0f },
        { false, 0, -50.0f, 100.0f, 30.0f },
    };

    for (const auto& s : settings)
    {
        GestureEngine e;
        prepareEngine (e, 2);

        // Part of a period played, so that there is state to keep or drop.
        auto played = noise (2, 3000, 3);
        e.process (played, 120.0f, true);
        ASSERT_GT (e.writePosition, 0);

        e.on = s.on;
        e.speedIndex = s.speed;
        e.slice = s.slice;
        e.offset = s.offset;
        e.depth = s.depth;

        int fadePositions[4];
        for (size_t r = 6; r < 10; ++r)
            fadePositions[r - 6] = e.ramps[r].position;

        const auto input = noise (2, 2048, 4);
        auto wet = input;
        e.process (wet, 97.0f, false);

        EXPECT_EQ (firstDifference (wet, input), -1);
        EXPECT_EQ (e.bpm, 120.0f);
        EXPECT_EQ (e.writePosition, 0);
        EXPECT_EQ (e.periodCounter, 0);
        EXPECT_EQ (e.captureBuffer.getNumSamples(), e.divisionLength (s.speed));
        EXPECT_EQ (e.captureBuffer.getMagnitude (0, e.captureBuffer.getNumSamples()), 0.0f);

        for (size_t r = 0; r < 10; ++r)
            EXPECT_EQ (e.ramps[r].position, r < 6 ? 0 : fadePositions[r - 6]) << r;
    }
}

//==============================================================================
// Mono steps only the even ramps. In stereo each channel has its own ramps
// and both share the write position and counters: the stereo output of two
// signals equals the two mono outputs, whatever the parameters do meanwhile.
TEST (GestureTimeline, ChannelsUseTheirOwnRampsAndShareTheTimeline)
{
    const auto schedule = [] (GestureEngine& e)
    {
        return [&e] (int n)
        {
            e.slice = n < 30000 ? 50.0f : -50.0f;
            e.on = ! (n >= 20000 && n < 40000);
            e.offset = n >= 60000 ? 20.0f : 0.0f;
            e.depth = n >= 50000 ? 10.0f : 100.0f;
        };
    };

    const auto stereoIn = noise (2, 100000, 11);
    juce::AudioBuffer<float> left (1, stereoIn.getNumSamples()), right (1, stereoIn.getNumSamples());
    left.copyFrom (0, 0, stereoIn, 0, 0, stereoIn.getNumSamples());
    right.copyFrom (0, 0, stereoIn, 1, 0, stereoIn.getNumSamples());

    GestureEngine stereo, monoLeft, monoRight;
    prepareEngine (stereo, 2);
    prepareEngine (monoLeft, 1);
    prepareEngine (monoRight, 1);

    const auto outStereo = run (stereo, stereoIn, 120.0f, 500, schedule (stereo));
    const auto outLeft = run (monoLeft, left, 120.0f, 500, schedule (monoLeft));
    const auto outRight = run (monoRight, right, 120.0f, 500, schedule (monoRight));

    for (int n = 0; n < stereoIn.getNumSamples(); ++n)
    {
        ASSERT_EQ (outStereo.getSample (0, n), outLeft.getSample (0, n)) << n;
        ASSERT_EQ (outStereo.getSample (1, n), outRight.getSample (0, n)) << n;
    }

    EXPECT_EQ (stereo.writePosition, monoLeft.writePosition);
    EXPECT_EQ (stereo.periodCounter, monoLeft.periodCounter);

    // The mono run went through every role: motion, both slice ramps, both fades.
    GestureEngine mono;
    prepareEngine (mono, 1);
    bool stepped[10] {};

    run (mono, left, 120.0f, 1, [&] (int n)
    {
        schedule (mono) (n);

        for (size_t r = 0; r < 10; ++r)
            stepped[r] = stepped[r] || mono.ramps[r].position > 0;
    });

    for (size_t r = 0; r < 10; ++r)
        EXPECT_EQ (stepped[r], r % 2 == 0) << "ramp " << r;
}
