// Random parameter settings, random transport and block sizes, hostile input:
// the output is always a finite sample within [-1, 1], and so is every sample
// the engine keeps.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

// The generator's seed is fixed, so every run draws the same 40 trials, and the scoped trace names
// the trial that fails.
TEST (ParameterSweep, OutputStaysFiniteAndWithinFullScale)
{
    const char* ids[] { "on", "speed", "refresh", "depth", "shape", "offset", "slice", "input", "mix", "output" };
    const double rates[] { 22050.0, 44100.0, 48000.0, 96000.0 };

    std::mt19937 rng (2024);
    const auto unit = [&rng] { return std::uniform_real_distribution<float> (0.0f, 1.0f) (rng); };
    const auto index = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

    for (int trial = 0; trial < 40; ++trial)
    {
        const int channels = index (1, 2);
        const double rate = rates[index (0, 3)];
        // The prepared block size is a power of two from 32 (2^5) to 2048 (2^11).
        const int prepared = 1 << index (5, 11);
        SCOPED_TRACE (testing::Message() << "trial " << trial << ": " << channels << " ch, " << rate << " Hz, block " << prepared);

        TestPlayHead head;
        MorvaneAudioProcessor p;
        p.setPlayHead (&head);
        prepareProcessor (p, channels, rate, prepared);

        // Each parameter at an end of its range or anywhere between.
        for (const auto* id : ids)
        {
            // A pick of 0 gives normalised 0 and a pick of 1 gives 1, so each end of a range comes
            // up about one time in four.
            const int pick = index (0, 3);
            p.parameters.getParameter (id)->setValueNotifyingHost (pick == 0 ? 0.0f : pick == 1 ? 1.0f : unit());
        }

        // The tempo falls anywhere from 30 to 300 BPM.
        head.bpm = 30.0 + 270.0 * unit();
        // The cast applies to the rate before the multiplication: 44100 Hz gives 132300 samples,
        // three seconds.
        const int total = (int) rate * 3;
        int processed = 0;

        while (processed < total)
        {
            // A block may hold zero samples or up to three times the prepared size, and it is cut
            // short at the end of the run.
            const int n = juce::jmin (index (0, 3 * prepared), total - processed);
            juce::AudioBuffer<float> block (channels, n);

            for (int ch = 0; ch < channels; ++ch)
            {
                for (int i = 0; i < n; ++i)
                {
                    // Each of kinds 0 to 4 comes up once in 1000. Otherwise 4 x (u - 0.5) spans -2
                    // to 2, so a plain sample can still exceed full scale.
                    const int kind = index (0, 999);
                    float x = 4.0f * (unit() - 0.5f) * (float) std::sin (0.01 * (processed + i));

                    if (kind == 0)      x = std::numeric_limits<float>::quiet_NaN();
                    else if (kind == 1) x = std::numeric_limits<float>::infinity();
                    else if (kind == 2) x = -std::numeric_limits<float>::infinity();
                    else if (kind == 3) x = 1.0e-40f; // denormal
                    else if (kind == 4) x = 3.0e38f;

                    block.setSample (ch, i, x);
                }
            }

            // Per block, the transport toggles about once in 50 blocks, the tempo changes once in
            // 100 and a random parameter moves once in 10.
            if (index (0, 49) == 0) head.playing = ! head.playing;
            if (index (0, 99) == 0) head.bpm = 30.0 + 270.0 * unit();
            if (index (0, 9) == 0) p.parameters.getParameter (ids[index (0, 9)])->setValueNotifyingHost (unit());

            processBlock (p, block);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float o = block.getSample (ch, i);
                    // ASSERT stops the test at the first bad sample, reported by its position
                    // across the whole run.
                    ASSERT_TRUE (std::isfinite (o) && o >= -1.0f && o <= 1.0f) << o << " at " << processed + i;
                }

            processed += n;
        }

        // Hostile input may have been recorded, so every stored sample must also be finite and
        // within full scale.
        const auto& capture = p.engine.captureBuffer;

        for (int ch = 0; ch < capture.getNumChannels(); ++ch)
            for (int i = 0; i < capture.getNumSamples(); ++i)
            {
                const float s = capture.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (s) && s >= -1.0f && s <= 1.0f) << s;
            }
    }
}
