// Real-time factor of MorvaneAudioProcessor::processBlock, the processor class
// itself (the plug-in's shared code, as the VST3 builds it), stereo, playing.

#include "benchmarks/throughput/ThroughputCase.h"

#include "processor/MorvaneAudioProcessor.h"

namespace
{
    // Times the processor class directly, with no plug-in loading or wrapper, so there is no
    // bypass floor and no x_floor counter. Each choice's settings go through the parameters' own
    // text parsing before playing.
    void processBlockThroughput (benchmark::State& state, double sampleRate, int blockSize,
                                 const throughput::ParameterChoice& choice)
    {
        MorvaneAudioProcessor processor;

        if (! throughput::prepare (processor, sampleRate, blockSize))
        {
            state.SkipWithError ("stereo refused");
            return;
        }

        for (const auto& s : choice.settings)
        {
            auto* parameter = processor.parameters.getParameter (s.id);
            // getValueForText turns the text into the parameter's normalised value, which is what
            // setValueNotifyingHost takes.
            parameter->setValueNotifyingHost (parameter->getValueForText (s.text));
        }

        morvane::host::HostPlayHead playHead;
        playHead.setSampleRate (sampleRate);
        playHead.setTempo (throughput::tempo);
        playHead.setPlaying (true);
        processor.setPlayHead (&playHead);

        // The returned rtf is not needed here, because runBlocks has already set the rtf counter.
        throughput::runBlocks (state, processor, playHead, sampleRate, blockSize);
        // The play head is a local declared after the processor and so destroyed first; clearing
        // it here leaves the processor no pointer to it.
        processor.setPlayHead (nullptr);
    }
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    for (const auto rate : throughput::sampleRates)
        for (const auto block : throughput::blockSizes)
            for (const auto& choice : throughput::parameterChoices)
                benchmark::RegisterBenchmark (throughput::benchmarkName ("processor", rate, block, choice.name).toRawUTF8(),
                                              [rate, block, &choice] (benchmark::State& state)
                                              { processBlockThroughput (state, rate, block, choice); })
                    ->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
