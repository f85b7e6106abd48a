/*
 * Checks MorvaneAudioProcessor as a host queries and drives it: its fixed answers, the bus layouts
 * it accepts, how one parameter change refreshes the engine's copies, and how prepareToPlay and
 * releaseResources size and reset the GestureEngine, at usable and unusable sample rates. Tests
 * write engine fields directly before a call to see what that call resets.
 */
#include "processor/MorvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    // One input bus and one output bus, as the checks below expect.
    juce::AudioProcessor::BusesLayout layout (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    }

    // Converts through the parameter's own range, so tests can write values in engine units such
    // as dB or percent.
    void setRaw (MorvaneAudioProcessor& p, const juce::String& id, float raw)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (raw));
    }
}

TEST (Processor, HostQueries)
{
    MorvaneAudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("Morvane"));
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // There is one program; setCurrentProgram and changeProgramName leave the current index at 0.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getCurrentProgram(), 0);

    for (int i : { 0, 1, -1, 7 })
        EXPECT_EQ (p.getProgramName (i), juce::String());

    // The processor exposes no bypass parameter of its own; the hosted tests find one on the
    // wrapped instance.
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (Processor, BusLayouts)
{
    MorvaneAudioProcessor p;

    // Only matching mono or stereo pairs pass; mismatched, disabled and multichannel buses are
    // refused.
    const struct { Set in, out; bool accepted; } cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A layout without any output bus is refused too.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (noOutput));
}

TEST (Processor, AnyParameterChangeCopiesAllTen)
{
    MorvaneAudioProcessor p;
    auto& e = p.engine;

    // Before any change the engine keeps its own construction values.
    EXPECT_EQ ((float) e.shape, 0.5f);

    // Changing mix alone brings in all ten parameters; shape moves from the engine's own 0.5 to
    // the parameter default 50.
    setRaw (p, "mix", 40.0f);

    EXPECT_TRUE ((bool) e.on);
    EXPECT_EQ ((int) e.speedIndex, 7);
    EXPECT_EQ ((int) e.refreshIndex, 16);
    EXPECT_EQ ((float) e.depth, 100.0f);
    EXPECT_EQ ((float) e.shape, 50.0f);
    EXPECT_EQ ((float) e.mixPercent, 40.0f);

    // Each change lands in its engine field in raw units: an index, a flag, percent or dB.
    setRaw (p, "on", 0.0f);
    setRaw (p, "speed", 13.0f);
    setRaw (p, "refresh", 19.0f);
    setRaw (p, "slice", -42.5f);
    setRaw (p, "input", -24.0f);
    setRaw (p, "output", 12.25f);
    setRaw (p, "offset", 33.0f);

    EXPECT_FALSE ((bool) e.on);
    EXPECT_EQ ((int) e.speedIndex, 13);
    EXPECT_EQ ((int) e.refreshIndex, 19);
    EXPECT_NEAR ((float) e.slice, -42.5f, 1e-4f);
    EXPECT_EQ ((float) e.inputGainDb, -24.0f);
    EXPECT_NEAR ((float) e.outputGainDb, 12.25f, 1e-4f);
    EXPECT_NEAR ((float) e.offset, 33.0f, 1e-4f);
}

TEST (Processor, PrepareSizesForStoredTempoAndRate)
{
    MorvaneAudioProcessor p;
    // At the default 120 BPM: speed index 7 gives a 5512-sample slice, refresh index 16 a
    // 44100-sample period.
    p.prepareToPlay (44100.0, 512);

    EXPECT_EQ (p.engine.numChannels, 2);
    EXPECT_EQ (p.engine.sampleRate, 44100.0f);
    EXPECT_EQ (p.engine.captureBuffer.getNumChannels(), 2);
    EXPECT_EQ (p.engine.captureBuffer.getNumSamples(), 5512);
    EXPECT_EQ (p.engine.periodLength, 44100);

    p.engine.bpm = 90.0f;
    p.prepareToPlay (48000.0, 256);

    // At 90 BPM a beat is 2/3 s: a quarter beat at 48000 Hz is about 8000 samples, two beats about
    // 64000, truncated.
    EXPECT_EQ (p.engine.captureBuffer.getNumSamples(), (int) (((60.0f / 90.0f) * 0.25f) * 48000.0f));
    EXPECT_EQ (p.engine.periodLength, (int) (((60.0f / 90.0f) * 2.0f) * 48000.0f));

    // prepareToPlay hands the new rate to every ramp, so fade lengths follow it.
    for (auto& ramp : p.engine.ramps)
        EXPECT_EQ (ramp.sampleRate, 48000.0f);
}

TEST (Processor, PrepareAtRateZeroKeepsTheFades)
{
    MorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 64);

    for (auto& ramp : p.engine.ramps)
    {
        ramp.position = 17;
        ramp.done = true;
    }

    // At rate 0 only ramps 0 to 5 rewind; ramps 6 to 9 keep their position and finished state.
    p.prepareToPlay (0.0, 64);

    for (size_t r = 0; r < 10; ++r)
    {
        const bool reset = r < 6;
        EXPECT_EQ (p.engine.ramps[r].position, reset ? 0 : 17) << r;
        EXPECT_EQ (p.engine.ramps[r].done, ! reset) << r;
    }

    // At a usable rate again, all ten ramps are rewound and unfinished.
    p.prepareToPlay (44100.0, 64);

    for (auto& ramp : p.engine.ramps)
    {
        EXPECT_EQ (ramp.position, 0);
        EXPECT_FALSE (ramp.done);
    }
}

TEST (Processor, ReleaseThenPrepareLeavesAClearedReadyEngine)
{
    MorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 128);
    // Leftover capture data and counters that the next preparation must clear.
    p.engine.captureBuffer.setSample (0, 10, 0.5f);
    p.engine.writePosition = 11;
    p.engine.periodCounter = 500;
    p.engine.offsetCounter = 3;

    p.releaseResources();
    // A change made while released is still in the engine after the next preparation.
    setRaw (p, "depth", 25.0f);
    p.prepareToPlay (44100.0, 128);

    EXPECT_EQ (p.engine.writePosition, 0);
    EXPECT_EQ (p.engine.periodCounter, 0);
    EXPECT_EQ (p.engine.offsetCounter, 0);
    EXPECT_EQ (p.engine.captureBuffer.getMagnitude (0, 5512), 0.0f);
    EXPECT_EQ ((float) p.engine.depth, 25.0f);
}

TEST (Processor, UnusableSampleRatesNeverCrashOrAllocateAbsurdly)
{
    // Zero, negative, tiny, huge and non-finite rates.
    for (double rate : { 0.0, -44100.0, 1.0e-9, 1.0e12, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        MorvaneAudioProcessor p;
        p.prepareToPlay (rate, 64);
        // The capture buffer must stay within maxDivisionSamples, and a block processed afterwards
        // must hold only finite samples.
        EXPECT_LE (p.engine.captureBuffer.getNumSamples(), GestureEngine::maxDivisionSamples) << rate;

        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        juce::MidiBuffer midi;
        p.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                EXPECT_TRUE (std::isfinite (block.getSample (ch, i))) << rate;
    }
}
