// The engine against the plain model of its rules, sample for sample and bit
// for bit, over settings that reach every branch, and under automation.

#include "EngineTestSupport.h"
#include "ModelEngine.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
    // Holds one parameter set to be applied identically to the engine and the model. The defaults
    // are on, speed 7, refresh 16, depth 100, shape 50, offset 0 and slice 0.
    struct Settings
    {
        bool on = true;
        int speed = 7, refresh = 16;
        float depth = 100.0f, shape = 50.0f, offset = 0.0f, slice = 0.0f;
    };

    // The engine and the model name some fields differently (speedIndex and speed, slice and
    // sliceAmount), so each field is copied across by hand.
    void apply (const Settings& s, GestureEngine& e, ModelEngine& m)
    {
        e.on = s.on;                 m.on = s.on;
        e.speedIndex = s.speed;      m.speed = s.speed;
        e.refreshIndex = s.refresh;  m.refresh = s.refresh;
        e.depth = s.depth;           m.depth = s.depth;
        e.shape = s.shape;           m.shape = s.shape;
        e.offset = s.offset;         m.offset = s.offset;
        e.slice = s.slice;           m.sliceAmount = s.slice;
    }

    void expectSameOutput (const juce::AudioBuffer<float>& engine, const juce::AudioBuffer<float>& model)
    {
        int channel = 0;
        // n is -1 when the two buffers agree bit for bit.
        const int n = firstDifference (engine, model, &channel);

        // jmax keeps the sample index at 0 or above when the message is streamed.
        EXPECT_EQ (n, -1) << "channel " << channel << ": engine " << engine.getSample (channel, juce::jmax (0, n))
                          << ", model " << model.getSample (channel, juce::jmax (0, n));
    }
}

//==============================================================================
TEST (EngineModel, FixedSettingsMatchSampleForSample)
{
    const struct
    {
        const char* name;
        int channels;
        float rate, tempo;
        int block;
        Settings s;
    } cases[] {
        { "defaults stereo",           2, 44100.0f, 120.0f,  512, {} },
        { "defaults mono",             1, 44100.0f, 120.0f,  64,  {} },
        { "depth 0 shape 0",           2, 44100.0f, 120.0f,  256, { true, 7, 16, 0.0f, 0.0f } },
        { "depth 100 shape 100",       2, 44100.0f, 120.0f,  256, { true, 7, 16, 100.0f, 100.0f } },
        { "depth 37 shape 81",         2, 48000.0f, 133.0f,  100, { true, 9, 13, 37.0f, 81.0f } },
        { "offset 50 slice 50",        2, 44100.0f, 120.0f,  333, { true, 7, 16, 100.0f, 50.0f, 50.0f, 50.0f } },
        { "offset 100 slice 100",      1, 44100.0f, 120.0f,  4096, { true, 7, 16, 100.0f, 50.0f, 100.0f, 100.0f } },
        { "slice -50",                 2, 44100.0f, 120.0f,  512, { true, 7, 16, 60.0f, 20.0f, 0.0f, -50.0f } },
        { "slice -100 at 96 kHz",      2, 96000.0f, 98.5f,   480, { true, 10, 12, 100.0f, 50.0f, 12.5f, -100.0f } },
        { "slice 0.01",                2, 44100.0f, 120.0f,  512, { true, 7, 16, 100.0f, 50.0f, 0.0f, 0.01f } },
        { "slice longer than period",  2, 44100.0f, 120.0f,  512, { true, 13, 7, 100.0f, 50.0f, 0.0f, 25.0f } },
        { "very short slice",          2, 44100.0f, 300.0f,  128, { true, 0, 7, 80.0f, 70.0f, 0.0f, -30.0f } },
        { "slice as long as period",   1, 44100.0f, 120.0f,  64, { true, 0, 0, 100.0f, 50.0f, 0.0f, 0.0f } },
        { "off",                       2, 44100.0f, 120.0f,  512, { false, 7, 16 } },
        { "2 bars at 48 kHz",          2, 48000.0f, 140.0f,  1024, { true, 19, 18, 100.0f, 50.0f, 0.0f, 10.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GestureEngine e;
        ModelEngine m;
        // The chained assignment gives the engine and the model the same tempo.
        m.bpm = e.bpm = c.tempo;
        apply (c.s, e, m);
        prepareEngine (e, c.channels, c.rate);
        // prepareEngine resets the engine's shape to 50, so the case's shape is written again
        // here; the model keeps the value set by apply.
        e.shape = c.s.shape;
        m.prepare (c.channels, c.rate);

        // The run covers at least three periods and three capture-buffer lengths, and never less
        // than 4096 samples.
        const int length = juce::jmax (3 * e.periodLength, 3 * e.captureBuffer.getNumSamples(), 4096);
        // Both runs get the same noise, from the same seed.
        const auto input = noise (c.channels, length, 21);

        const auto fromEngine = run (e, input, c.tempo, c.block);
        const auto fromModel = run (m, input, c.tempo, c.block);

        expectSameOutput (fromEngine, fromModel);
        // The model counts its reads outside what it has recorded, and this count must stay at
        // zero.
        EXPECT_EQ (m.readsOutsideRecording, 0);
    }
}

// Every parameter, the tempo and the transport change between blocks of
// random sizes, as a host's automation would.
TEST (EngineModel, AutomationMatchesSampleForSample)
{
    for (const int channels : { 1, 2 })
    {
        for (const unsigned seed : { 1u, 2u, 3u })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, seed " << seed);
            std::mt19937 rng (seed);
            const auto uniform = [&rng] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); };
            const auto chance = [&rng] (double p) { return std::bernoulli_distribution (p) (rng); };
            // All three helpers draw from the one generator, so a seed fixes the whole run.
            const auto index = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

            GestureEngine e;
            ModelEngine m;
            prepareEngine (e, channels);
            m.prepare (channels, rate44);

            Settings s;
            s.speed = 4;
            s.refresh = 10;
            apply (s, e, m);

            float tempo = 120.0f;
            bool playing = true;
            // Twelve seconds of audio at 44.1 kHz.
            const int total = 44100 * 12;
            const auto input = noise (channels, total, seed + 100);
            juce::AudioBuffer<float> outEngine (channels, total), outModel (channels, total);

            for (int start = 0; start < total;)
            {
                // Block lengths run from 1 to 3000 samples, and the last block is cut at the end
                // of the input.
                const int n = juce::jmin (index (1, 3000), total - start);

                if (chance (0.05)) s.on = ! s.on;
                if (chance (0.02)) s.speed = index (0, 14);
                if (chance (0.02)) s.refresh = index (4, 14);
                // Depth, shape and offset are drawn in hundredths from 0 to 100.00, and slice from
                // -100.00 to 100.00.
                if (chance (0.2))  s.depth = (float) index (0, 10000) / 100.0f;
                if (chance (0.2))  s.shape = (float) index (0, 10000) / 100.0f;
                if (chance (0.05)) s.offset = (float) index (0, 10000) / 100.0f;
                if (chance (0.1))  s.slice = (float) index (-10000, 10000) / 100.0f;
                if (chance (0.01)) tempo = uniform (60.0f, 200.0f);
                if (chance (0.01)) tempo += 0.004f; // usually the same hundredths
                if (chance (0.02)) playing = ! playing;

                // Changes land only between blocks, so both sides see constant settings within a
                // block.
                apply (s, e, m);

                // Separate copies are needed because process works in place on each buffer.
                juce::AudioBuffer<float> a (channels, n), b (channels, n);

                for (int ch = 0; ch < channels; ++ch)
                {
                    a.copyFrom (ch, 0, input, ch, start, n);
                    b.copyFrom (ch, 0, input, ch, start, n);
                }

                e.process (a, tempo, playing);
                m.process (b, tempo, playing);

                for (int ch = 0; ch < channels; ++ch)
                {
                    outEngine.copyFrom (ch, start, a, ch, 0, n);
                    outModel.copyFrom (ch, start, b, ch, 0, n);
                }

                start += n;
            }

            expectSameOutput (outEngine, outModel);
            // Beyond the audio, the engine and the model must also end with the same tempo, write
            // position and period counter.
            EXPECT_EQ (e.bpm, m.bpm);
            EXPECT_EQ (e.writePosition, m.write);
            EXPECT_EQ (e.periodCounter, m.counter);
            EXPECT_EQ (m.readsOutsideRecording, 0);
        }
    }
}
