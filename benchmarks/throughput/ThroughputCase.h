#pragma once

#include "tools/host/HostPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <vector>

//==============================================================================
/*
    What both throughput benchmarks measure: stereo blocks at 44.1 and 48 kHz,
    32, 256 and 2048 samples long, with the transport playing at 120 BPM, once
    with the default parameters and once with a busy setting that restarts the
    engine's period every 1/32 note. The counters:

      rtf      seconds of audio processed per second of CPU (real-time factor)
      x_floor  (hosted runs) the floor's rtf / this rtf: how many times the CPU
               of the hosted plug-in with the wrapper's bypass on (the floor,
               same rate and block, measured earlier in the same run) it takes
*/
namespace throughput
{
    struct Setting { const char* id; const char* text; };

    struct ParameterChoice
    {
        const char* name;
        std::vector<Setting> settings;
    };

    inline const ParameterChoice parameterChoices[] {
        { "default", {} },
        { "busy",    { { "speed", "1/64" }, { "refresh", "1/32" } } },
    };

    inline constexpr double sampleRates[] { 44100.0, 48000.0 };
    inline constexpr int blockSizes[] { 32, 256, 2048 };
    inline constexpr int numChannels = 2;
    inline constexpr double tempo = 120.0;

    /** Audio run through before timing starts: past the first period, so the
        capture buffer and the caches are in their steady state. */
    inline constexpr double preRollSeconds = 2.0;

    inline juce::String benchmarkName (const char* kind, double sampleRate, int blockSize, const char* setting = nullptr)
    {
        return juce::String (kind) + "/" + juce::String ((int) sampleRate) + "/" + juce::String (blockSize)
             + (setting != nullptr ? "/" + juce::String (setting) : juce::String());
    }

    /** Eight seconds of tone and noise, different in each channel; made once
        per rate, as the library calls a benchmark several times. */
    inline const juce::AudioBuffer<float>& inputAt (double sampleRate)
    {
        static std::map<double, juce::AudioBuffer<float>> inputs;
        auto& input = inputs[sampleRate];

        if (input.getNumSamples() == 0)
        {
            input.setSize (numChannels, (int) (8.0 * sampleRate));
            juce::Random random (1234);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    input.setSample (ch, i, (float) (0.4 * std::sin (0.01 * (ch + 1) * i) + 0.2 * (random.nextDouble() - 0.5)));
        }

        return input;
    }

    /** The layout, rate and block size, then prepareToPlay, as a host does. */
    inline bool prepare (juce::AudioProcessor& processor, double sampleRate, int blockSize)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());

        if (! processor.setBusesLayout (layout))
            return false;

        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        return true;
    }

    inline double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    //==============================================================================
    /** Feeds the prepared processor one block per iteration, refilled from the
        input each time so that every block carries fresh audio; returns the
        real-time factor and sets the "rtf" counter. */
    inline double runBlocks (benchmark::State& state, juce::AudioProcessor& processor,
                             morvane::host::HostPlayHead& playHead, double sampleRate, int blockSize)
    {
        const auto& input = inputAt (sampleRate);
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        int position = 0;

        const auto processNextBlock = [&]
        {
            for (int ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, input, ch, position, blockSize);

            processor.processBlock (block, midi);
            playHead.advance (blockSize);

            position += blockSize;

            if (position + blockSize > input.getNumSamples())
                position = 0;
        };

        for (int done = 0; done < (int) (preRollSeconds * sampleRate); done += blockSize)
            processNextBlock();

        const auto cpuStart = threadCpuSeconds();

        for (auto _ : state)
            processNextBlock();

        const auto cpuSeconds = threadCpuSeconds() - cpuStart;
        const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
        const auto rtf = cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0;

        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        state.counters["rtf"] = rtf;
        return rtf;
    }
}
