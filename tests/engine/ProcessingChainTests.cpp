// The processor's block path: input gain and clipper, wet copy through the
// engine, mix, output gain and trim, second clipper; the host's transport;
// blocks longer than prepared; non-finite input; unprepared channels.

#include "EngineTestSupport.h"
#include "ModelEngine.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    /** The chain around the model engine, every gain computed afresh per sample. */
    struct ModelChain
    {
        void sync (MorvaneAudioProcessor& p)
        {
            engine.on = getRaw (p, "on") >= 0.5f;
            engine.speed = (int) getRaw (p, "speed");
            engine.refresh = (int) getRaw (p, "refresh");
            engine.depth = getRaw (p, "depth");
            engine.shape = getRaw (p, "shape");
            engine.offset = getRaw (p, "offset");
            engine.sliceAmount = getRaw (p, "slice");
            inputDb = getRaw (p, "input");
            mix = getRaw (p, "mix");
            outputDb = getRaw (p, "output");
        }

        void process (juce::AudioBuffer<float>& block, double tempo, bool playing)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, softClip (dbToGain (inputDb) * block.getSample (ch, i)));

            juce::AudioBuffer<float> wet;
            wet.makeCopyOf (block);
            engine.process (wet, (float) tempo, playing);

            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    const float m = mix / 100.0f;
                    const float v = (1.0f - m) * block.getSample (ch, i) + m * wet.getSample (ch, i);
                    block.setSample (ch, i, softClip ((dbToGain (outputDb) * v) * outputTrim));
                }
            }
        }

        ModelEngine engine;
        float inputDb = 0.0f, mix = 100.0f, outputDb = 0.0f;
    };

    /** A prepared processor with its own transport. */
    struct Rig
    {
        explicit Rig (int channels = 2, int blockSize = 512, double rate = 44100.0)
        {
            processor.setPlayHead (&head);
            prepareProcessor (processor, channels, rate, blockSize);
        }

        juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input)
        {
            auto block = input;
            processBlock (processor, block);
            return block;
        }

        /** Feeds the input in blocks; `beforeBlock` gets each block's first index. */
        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize,
                                      const std::function<void (int)>& beforeBlock = {})
        {
            juce::AudioBuffer<float> out (input.getNumChannels(), input.getNumSamples());

            for (int start = 0; start < input.getNumSamples(); start += blockSize)
            {
                const int n = juce::jmin (blockSize, input.getNumSamples() - start);

                if (beforeBlock)
                    beforeBlock (start);

                juce::AudioBuffer<float> block (input.getNumChannels(), n);

                for (int ch = 0; ch < input.getNumChannels(); ++ch)
                    block.copyFrom (ch, 0, input, ch, start, n);

                processBlock (processor, block);

                for (int ch = 0; ch < input.getNumChannels(); ++ch)
                    out.copyFrom (ch, start, block, ch, 0, n);
            }

            return out;
        }

        TestPlayHead head;
        MorvaneAudioProcessor processor;
    };

    /** Inputs from silence past full scale, both signs. */
    juce::AudioBuffer<float> sweepSignal (int channels)
    {
        const float values[] { 0.0f, 1.0e-6f, 0.001f, 0.01f, 0.05f, 0.0631f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f, 1.5f, 4.0f, 100.0f };
        juce::AudioBuffer<float> b (channels, 2 * (int) std::size (values));

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < (int) std::size (values); ++i)
            {
                b.setSample (ch, 2 * i, values[i]);
                b.setSample (ch, 2 * i + 1, -values[i]);
            }

        return b;
    }
}

//==============================================================================
TEST (ProcessingChain, TrimIsMinusThreeDecibelsInSinglePrecision)
{
    EXPECT_EQ (outputTrim, std::pow (10.0f, -0.15f));
    EXPECT_NEAR (outputTrim, 0.7079458f, 1.0e-7f);
    EXPECT_EQ (softClip (1.0f), 1.0f);
    EXPECT_EQ (softClip (-3.0f), -1.0f);

    // 0.01 in, 0 dB both sides, mix 0: 1.5 x 0.7079458 x 1.5 x 0.01, about 0.015928.
    Rig rig;
    setRaw (rig.processor, "mix", 0.0f);
    const auto out = rig.process (constant (2, 8, 0.01f));

    EXPECT_NEAR (out.getSample (0, 3), 0.015928f, 1.0e-6f);
    EXPECT_EQ (out.getSample (0, 3), softClip (softClip (0.01f) * outputTrim));
}

// At mix 0 the engine has no say: softClip(g_out x softClip(g_in x x) x trim),
// while the transport plays and the effect is busy.
TEST (ProcessingChain, MixZeroIsTheTwoClippersAroundTheGains)
{
    const struct { float inputDb, outputDb; } gains[] {
        { 0.0f, 0.0f }, { 24.0f, 0.0f }, { -24.0f, 0.0f }, { 0.0f, -24.0f }, { 0.0f, 24.0f }, { 7.5f, -3.25f },
    };

    for (const auto& g : gains)
    {
        SCOPED_TRACE (testing::Message() << g.inputDb << " dB in, " << g.outputDb << " dB out");
        Rig rig;
        setRaw (rig.processor, "mix", 0.0f);
        setRaw (rig.processor, "input", g.inputDb);
        setRaw (rig.processor, "output", g.outputDb);
        setRaw (rig.processor, "slice", 40.0f);

        const auto in = sweepSignal (2);

        for (int pass = 0; pass < 200; ++pass) // through several recordings
        {
            const auto out = rig.process (in);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < in.getNumSamples(); ++i)
                {
                    const float x = in.getSample (ch, i);
                    const float expected = softClip ((dbToGain (g.outputDb) * softClip (dbToGain (g.inputDb) * x)) * outputTrim);
                    ASSERT_EQ (out.getSample (ch, i), expected) << "x " << x;
                }
        }
    }

    // +24 dB: everything from 10^-1.2 (about 0.0631) on leaves the input stage
    // as exactly +-1, so the output is +-softClip(trim).
    Rig rig;
    setRaw (rig.processor, "mix", 0.0f);
    setRaw (rig.processor, "input", 24.0f);
    const float clipped = softClip (outputTrim);

    for (const float x : { 0.0631f, 0.1f, 0.5f, 1.0f, 3.0f })
    {
        const auto out = rig.process (constant (2, 4, x));
        EXPECT_EQ (out.getSample (0, 0), clipped) << x;
        const auto neg = rig.process (constant (2, 4, -x));
        EXPECT_EQ (neg.getSample (1, 0), -clipped) << x;
    }

    EXPECT_LT (rig.process (constant (2, 4, 0.0625f)).getSample (0, 0), clipped);
}

// Stopped, the wet copy is the dry signal: at mix 100 the output is
// softClip(g_out x dry x trim) whatever the effect's parameters, "on" included.
TEST (ProcessingChain, StoppedTransportGivesTheDryPathAtAnyMix)
{
    for (const bool on : { true, false })
    {
        for (const float mix : { 100.0f, 37.0f, 0.0f })
        {
            SCOPED_TRACE (testing::Message() << "on " << on << ", mix " << mix);
            Rig rig;
            rig.head.playing = false;
            setRaw (rig.processor, "on", on ? 1.0f : 0.0f);
            setRaw (rig.processor, "mix", mix);
            setRaw (rig.processor, "input", 5.0f);
            setRaw (rig.processor, "output", -7.0f);
            setRaw (rig.processor, "slice", -100.0f);
            setRaw (rig.processor, "speed", 0.0f);

            const auto in = noise (2, 44100, 5, 0.4f);
            const auto out = rig.run (in, 512);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < in.getNumSamples(); ++i)
                {
                    const float dry = softClip (dbToGain (5.0f) * in.getSample (ch, i));
                    const float expected = softClip ((dbToGain (-7.0f) * dry) * outputTrim);

                    if (mix == 37.0f)
                        ASSERT_NEAR (out.getSample (ch, i), expected, 1.0e-6f) << i;
                    else
                        ASSERT_EQ (out.getSample (ch, i), expected) << i;
                }
        }
    }
}

// Without a play head, or with one that has no position, nothing plays: the
// output is the dry path even where "on" off would silence a playing wet path.
// A position without a tempo plays at 120 BPM.
TEST (ProcessingChain, MissingTransportInformation)
{
    for (const bool withHead : { false, true })
    {
        SCOPED_TRACE (withHead ? "play head without position" : "no play head");
        Rig rig;
        rig.head.hasPosition = false;

        if (! withHead)
            rig.processor.setPlayHead (nullptr);

        setRaw (rig.processor, "on", 0.0f);
        const auto in = noise (2, 4410, 8, 0.5f);
        const auto out = rig.run (in, 256);

        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), softClip (softClip (in.getSample (0, i)) * outputTrim)) << i;

        EXPECT_EQ (rig.processor.engine.writePosition, 0);
        EXPECT_EQ (rig.processor.engine.periodCounter, 0);
    }

    Rig rig;
    rig.head.bpm = 90.0;
    rig.process (noise (2, 64, 9));
    EXPECT_EQ (rig.processor.engine.bpm, 90.0f);

    rig.head.bpm.reset();
    rig.process (noise (2, 64, 9));
    EXPECT_EQ (rig.processor.engine.bpm, 120.0f);
    EXPECT_EQ (rig.processor.engine.periodCounter, 128);
}

//==============================================================================
// The processor equals the chain around the model engine bit for bit, with
// parameters moving as a host's automation would move them.
TEST (ProcessingChain, MatchesTheModelChainUnderAutomation)
{
    for (const int channels : { 1, 2 })
    {
        for (const unsigned seed : { 4u, 5u })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, seed " << seed);
            Rig rig (channels, 1024);
            ModelChain model;
            model.sync (rig.processor);
            model.engine.prepare (channels, 44100.0f);

            std::mt19937 rng (seed);
            const auto index = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
            const auto chance = [&rng] (double p) { return std::bernoulli_distribution (p) (rng); };

            const char* ids[] { "on", "speed", "refresh", "depth", "shape", "offset", "slice", "input", "mix", "output" };
            const int total = 44100 * 6;
            const auto input = noise (channels, total, seed, 1.2f);
            double tempo = 120.0;
            bool playing = true;

            setRaw (rig.processor, "refresh", 10.0f);
            model.sync (rig.processor);

            for (int start = 0; start < total;)
            {
                const int n = juce::jmin (index (1, 1024), total - start);

                if (chance (0.3))
                {
                    auto* param = rig.processor.parameters.getParameter (ids[index (0, 9)]);
                    param->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
                    model.sync (rig.processor);
                }

                if (chance (0.01)) tempo = 80.0 + index (0, 10000) / 100.0;
                if (chance (0.01)) playing = ! playing;
                rig.head.bpm = tempo;
                rig.head.playing = playing;

                juce::AudioBuffer<float> a (channels, n);

                for (int ch = 0; ch < channels; ++ch)
                    a.copyFrom (ch, 0, input, ch, start, n);

                auto b = a;
                processBlock (rig.processor, a);
                model.process (b, tempo, playing);

                int channel = 0;
                const int diff = firstDifference (a, b, &channel);
                ASSERT_EQ (diff, -1) << "at sample " << start + diff << " channel " << channel
                                     << ": " << a.getSample (channel, juce::jmax (0, diff))
                                     << " vs " << b.getSample (channel, juce::jmax (0, diff));
                start += n;
            }
        }
    }
}

//==============================================================================
// The first 10 ms of playing after prepareToPlay fade the wet path in; a stop
// and restart of the transport does not, a new prepareToPlay does again.
TEST (ProcessingChain, FadeInOnlyAfterPreparation)
{
    Rig rig;
    setRaw (rig.processor, "offset", 100.0f); // the wet path is the dry one, up to "on"

    const auto in = noise (2, 2048, 12, 0.5f);
    const auto expectOutput = [&in] (const juce::AudioBuffer<float>& out, bool fading)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
            {
                const float dry = softClip (in.getSample (ch, i));
                const float f = (float) juce::jmin (i, 441) / 441.0f;
                const float wet = fading ? (1.0f - f) * 0.0f + f * dry : dry;
                ASSERT_EQ (out.getSample (ch, i), softClip ((1.0f * wet) * outputTrim)) << i << " ch " << ch;
            }
    };

    rig.head.playing = false;
    expectOutput (rig.run (in, 512), false);

    rig.head.playing = true;
    expectOutput (rig.run (in, 512), true);
    expectOutput (rig.run (in, 512), false);

    rig.head.playing = false;
    expectOutput (rig.run (in, 512), false);

    rig.head.playing = true;
    expectOutput (rig.run (in, 512), false);

    rig.processor.prepareToPlay (44100.0, 512);
    expectOutput (rig.run (in, 100), true);
}

// A host may prepare again while its transport runs (a new block size), with
// no stopped block between. The periods then count afresh, as in an instance
// prepared for the first time: nothing the earlier ones owed carries over.
TEST (ProcessingChain, PreparingWhilePlayingStartsTheTimelineAfresh)
{
    Rig subject (2, 512), fresh (2, 256);
    subject.head.bpm = fresh.head.bpm = 128.0; // "1/2": 41343.75 samples

    // Two seconds end inside the third period, which owes half a sample.
    subject.run (noise (2, 88200, 21), 512);
    ASSERT_EQ (subject.processor.engine.periodCarry, 0.5);

    subject.processor.prepareToPlay (44100.0, 256);

    const auto in = noise (2, 2 * 41344, 22);
    const auto expected = fresh.run (in, 256);
    const auto out = subject.run (in, 256);

    EXPECT_EQ (firstDifference (out, expected), -1) << "the first period after preparing lasts 41343 samples";
}

// "on" off while playing silences the output at mix 100 within 441 samples.
TEST (ProcessingChain, OffWhilePlayingSilencesTheFullyWetOutput)
{
    Rig rig;
    rig.run (noise (2, 1000, 1), 500);
    setRaw (rig.processor, "on", 0.0f);

    const auto out = rig.run (noise (2, 50000, 2), 500);
    EXPECT_NE (out.getSample (0, 440), 0.0f);
    EXPECT_EQ (out.getMagnitude (441, 50000 - 441), 0.0f);
}

//==============================================================================
// A block longer than prepared is cut into prepared-size pieces; the output is
// what one piece would give, and the transport is read as for one block.
TEST (ProcessingChain, LongBlocksEqualOnePieceProcessing)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        Rig small (channels, 64), large (channels, 8192);

        for (auto* rig : { &small, &large })
        {
            setRaw (rig->processor, "slice", -30.0f);
            setRaw (rig->processor, "refresh", 10.0f);
            setRaw (rig->processor, "mix", 70.0f);
        }

        std::mt19937 rng (3);
        const int sizes[] { 1000, 8192, 65, 64, 63, 5000, 1, 3000, 8192, 8192, 777 };

        for (int round = 0; round < 4; ++round)
        {
            for (const int n : sizes)
            {
                const auto in = noise (channels, n, (unsigned) rng());
                const int callsBefore[] { small.head.calls, large.head.calls };

                const auto a = small.process (in);
                const auto b = large.process (in);

                ASSERT_EQ (firstDifference (a, b), -1) << "block of " << n;
                EXPECT_EQ (small.head.calls - callsBefore[0], large.head.calls - callsBefore[1]);
            }

            // A transport change between long blocks.
            small.head.playing = large.head.playing = (round % 2 == 1);
        }
    }
}

//==============================================================================
// Non-finite input is silence or full scale at the input stage: infinity acts
// as a huge finite sample, NaN as 0, whatever the gains, and neither ever
// reaches the output or the capture buffer.
TEST (ProcessingChain, NonFiniteInputActsAsClippedOrSilent)
{
    const struct { float bad, stand_in; } substitutions[] {
        { notANumber, 0.0f }, { -notANumber, 0.0f }, { inf, 1.0e30f }, { -inf, -1.0e30f },
    };

    for (const auto& s : substitutions)
    {
        for (const float inputDb : { 0.0f, -24.0f })
        {
            for (const int at : { 10, 1200, 3000, 5000, 30000 }) // fade, trailing, replay, after recording
            {
                SCOPED_TRACE (testing::Message() << s.bad << " at " << at << ", input " << inputDb << " dB");
                Rig withBad, withStandIn;

                for (auto* rig : { &withBad, &withStandIn })
                {
                    setRaw (rig->processor, "input", inputDb);
                    setRaw (rig->processor, "mix", 60.0f);
                }

                auto in = noise (2, 44100 + 6000, 13, 0.8f);
                auto standIn = in;
                in.setSample (0, at, s.bad);
                standIn.setSample (0, at, s.stand_in);

                const auto a = withBad.run (in, 512);
                const auto b = withStandIn.run (standIn, 512);

                ASSERT_EQ (firstDifference (a, b), -1);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < a.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (a.getSample (ch, i))) << i;

                const auto& capture = withBad.processor.engine.captureBuffer;

                for (int ch = 0; ch < capture.getNumChannels(); ++ch)
                    for (int i = 0; i < capture.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (capture.getSample (ch, i))) << i;
            }
        }
    }
}

//==============================================================================
// Channels the preparation did not cover (a layout change the host did not
// follow with prepareToPlay) pass the dry path; the prepared ones work as usual.
TEST (ProcessingChain, UnpreparedChannelsPassDry)
{
    Rig mono (1, 512), widened (1, 512);

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (widened.processor.setBusesLayout (stereo));

    for (auto* rig : { &mono, &widened })
        setRaw (rig->processor, "on", 0.0f); // a processed wet path goes silent

    const auto in = noise (2, 20000, 14, 0.7f);
    juce::AudioBuffer<float> left (1, in.getNumSamples());
    left.copyFrom (0, 0, in, 0, 0, in.getNumSamples());

    const auto outWide = widened.run (in, 512);
    const auto outMono = mono.run (left, 512);

    for (int i = 0; i < in.getNumSamples(); ++i)
    {
        ASSERT_EQ (outWide.getSample (0, i), outMono.getSample (0, i)) << i;
        ASSERT_EQ (outWide.getSample (1, i), softClip (softClip (in.getSample (1, i)) * outputTrim)) << i;
    }

    EXPECT_EQ (widened.processor.engine.captureBuffer.getNumChannels(), 1);

    // A wet buffer wider than the capture buffer, straight into the engine.
    GestureEngine e;
    prepareEngine (e, 2);
    auto wide = noise (4, 10000, 15);
    e.process (wide, 120.0f, true);
    EXPECT_EQ (e.captureBuffer.getNumChannels(), 2);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 5512);
}

// A block with more channels than the processor's buses: the bus channels are
// processed as usual and nothing outside the engine's buffers is touched.
TEST (ProcessingChain, ExtraBufferChannelsLeaveTheBusChannelsAlone)
{
    Rig three, two;
    const auto in = noise (3, 12000, 16, 0.7f);
    juce::AudioBuffer<float> firstTwo (2, in.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
        firstTwo.copyFrom (ch, 0, in, ch, 0, in.getNumSamples());

    const auto a = three.run (in, 512);
    const auto b = two.run (firstTwo, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << i;

    EXPECT_EQ (three.processor.engine.captureBuffer.getNumChannels(), 2);
}

//==============================================================================
// Gains change between blocks, back and forth: every sample gets the exact
// decibel-to-gain result of the level it sees.
TEST (ProcessingChain, GainChangesTakeExactEffect)
{
    Rig rig;
    setRaw (rig.processor, "mix", 0.0f);

    const float levels[][2] { { 0.0f, 0.0f }, { 6.0f, -6.0f }, { 6.01f, -6.0f }, { 0.0f, 0.0f }, { -24.0f, 24.0f },
                              { 6.0f, -6.01f }, { 0.01f, -0.01f }, { 0.0f, 0.0f }, { 12.34f, 0.0f } };

    for (int round = 0; round < 2; ++round)
    {
        for (const auto& level : levels)
        {
            setRaw (rig.processor, "input", level[0]);
            setRaw (rig.processor, "output", level[1]);

            const float inDb = getRaw (rig.processor, "input");
            const float outDb = getRaw (rig.processor, "output");
            const auto in = noise (2, 300, (unsigned) (round * 100 + (int) level[0] + 30), 0.3f);
            const auto out = rig.process (in);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < in.getNumSamples(); ++i)
                    ASSERT_EQ (out.getSample (ch, i),
                               softClip ((dbToGain (outDb) * softClip (dbToGain (inDb) * in.getSample (ch, i))) * outputTrim))
                        << inDb << " / " << outDb;
        }
    }
}

//==============================================================================
// A block of no samples still reaches the engine: stopped, it starts the
// engine afresh exactly as a stopped block with samples would.
TEST (ProcessingChain, EmptyStoppedBlockStillPreparesTheEngine)
{
    Rig rig;
    rig.run (noise (2, 3000, 17), 500);
    ASSERT_GT (rig.processor.engine.writePosition, 0);

    setRaw (rig.processor, "speed", 10.0f);
    rig.head.playing = false;
    juce::AudioBuffer<float> empty (2, 0);
    processBlock (rig.processor, empty);

    EXPECT_EQ (rig.processor.engine.writePosition, 0);
    EXPECT_EQ (rig.processor.engine.periodCounter, 0);
    EXPECT_EQ (rig.processor.engine.captureBuffer.getNumSamples(), 11025);
}
