/*
 * Stress-tests restoring state while other threads use the same processor. The main thread cycles
 * restores, with an occasional save, through real saved blocks, the ignored cases and two
 * hand-written blocks; an audio thread runs processBlock on a sine and checks that the output
 * stays finite; an automation thread writes random normalised values to random parameters. Atomics
 * carry the stop flag and the counters shared between threads. After both joins, each normalised
 * value must lie in 0..1 and a save must restore to equal values in a second instance.
 */
#include "ProcessorState.h"
#include "StateBlock.h"
#include "StateCases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ProcessorState;

namespace
{
    // Gives processBlock a transport that is playing at 140 bpm.
    struct PlayingHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (140.0);
            info.setIsPlaying (true);
            return info;
        }
    };
}

// Run under ThreadSanitizer by tools/sanitizers.sh: a host restores and saves
// on one thread while the audio thread processes and a third thread automates.
TEST (StateConcurrency, RestoreWhileProcessingAndAutomating)
{
    MorvaneAudioProcessor p;
    PlayingHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 256);

    std::vector<juce::MemoryBlock> blocks;

    // blocks[0] and blocks[1] are real saves of settings A and B; the ignored cases below are
    // derived from blocks[0].
    for (const auto* settings : { &settingsA(), &settingsB() })
    {
        MorvaneAudioProcessor source;
        set (source, *settings);
        blocks.push_back (save (source));
    }

    for (const auto& c : StateCases::ignored (blocks[0]))
        blocks.push_back (c.block);

    // Hand-written blocks with no declaration and only two parameters; the second holds a "nan"
    // value.
    blocks.push_back (StateBlock::frame ("<PARAMETERS><PARAM id=\"speed\" value=\"0\"/><PARAM id=\"refresh\" value=\"0\"/></PARAMETERS>"));
    blocks.push_back (StateBlock::frame ("<PARAMETERS><PARAM id=\"speed\" value=\"19\"/><PARAM id=\"mix\" value=\"nan\"/></PARAMETERS>"));

    std::atomic<bool> restoring { true };
    std::atomic<int> blocksProcessed { 0 }, changes { 0 };
    std::atomic<bool> outputFinite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int n = 0;

        // The n < 10 test keeps processing after restoring ends until at least ten blocks have
        // run.
        while (restoring || n < 10)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, std::sin ((float) (n * 256 + i) * 0.05f));

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        outputFinite = false;

            // Published after each block so the main thread can wait for the first one.
            blocksProcessed = ++n;
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (7);
        auto& parameters = p.getParameters();

        while (restoring)
        {
            // nextInt (size) gives an index from 0 to size - 1; seed 7 repeats the same choice of
            // parameters, though timing against restores still varies.
            auto* parameter = parameters[random.nextInt (parameters.size())];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
            ++changes;
            std::this_thread::yield();
        }
    });

    // Overlap for certain: both other threads are running before the first restore.
    while (blocksProcessed == 0 || changes == 0)
        std::this_thread::yield();

    for (int i = 0; i < 2000; ++i)
    {
        // The index wraps over all blocks; with 50 blocks, each would be restored 40 times.
        restore (p, blocks[(size_t) i % blocks.size()]);

        if (i % 8 == 0)
        {
            // More than an 8-byte header and a zero byte, so every save holds some text.
            EXPECT_GT (save (p).getSize(), 9u);
        }
    }

    restoring = false;
    audio.join();
    automation.join();

    EXPECT_TRUE (outputFinite);
    EXPECT_GT (blocksProcessed.load(), 0);
    EXPECT_GT (changes.load(), 0);

    for (auto* parameter : p.getParameters())
    {
        // getValue is normalised, so a value outside 0..1 means a restore or automation left a
        // parameter out of range.
        const auto v = parameter->getValue();
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << parameter->getName (20);
    }

    // Quiet again: a save restores to the same values in another instance.
    MorvaneAudioProcessor other;
    // Done after the joins, so nothing changes p between this save and the comparison.
    restore (other, save (p));
    EXPECT_EQ (values (other), values (p));
}
