// The built Morvane.vst3 through JUCE's VST3 hosting: first with the wrapper's
// bypass on (the floor: what hosting alone costs), then playing with the
// default and the busy setting, each as a multiple of that floor.

#include "benchmarks/throughput/ThroughputCase.h"

#include "tools/host/ParameterAccess.h"
#include "tools/host/PluginLoader.h"

#include <map>

namespace
{
    /** Floors measured so far in this run, by rate and block size. */
    std::map<std::pair<double, int>, double> floors;

    // Measures one rate and block size. With a null choice the wrapper's bypass is on and the
    // result becomes the floor; otherwise bypass is off, the choice's settings are applied, and
    // the floor is divided by this rtf. For example, a floor rtf of 400 and a busy rtf of 100 give
    // x_floor 4: the busy setting costs four times what hosting alone does.
    void hostedThroughput (benchmark::State& state, double sampleRate, int blockSize,
                           const throughput::ParameterChoice* choice)
    {
        juce::String error;
        auto plugin = morvane::host::loadPlugin (juce::File (MORVANE_VST3_BUNDLE), sampleRate, blockSize, error);

        if (plugin == nullptr || ! throughput::prepare (*plugin, sampleRate, blockSize))
        {
            // This is the loader's message when loading failed; otherwise the cause is a refused
            // stereo layout.
            state.SkipWithError (plugin == nullptr ? error.toRawUTF8() : "stereo refused");
            return;
        }

        const bool isFloor = choice == nullptr;
        morvane::host::setBypass (*plugin, isFloor);

        // The default choice has no settings, so it plays at the plug-in's own parameter values.
        if (! isFloor)
            for (const auto& s : choice->settings)
                morvane::host::setParameterFromText (*plugin, s.id, s.text);

        morvane::host::HostPlayHead playHead;
        playHead.setSampleRate (sampleRate);
        playHead.setTempo (throughput::tempo);
        playHead.setPlaying (true);
        plugin->setPlayHead (&playHead);

        const auto rtf = throughput::runBlocks (state, *plugin, playHead, sampleRate, blockSize);
        // Called after runBlocks has stopped timing, so it adds nothing to the measured CPU.
        plugin->releaseResources();

        const auto key = std::make_pair (sampleRate, blockSize);

        // The library may call a benchmark several times, and each floor run overwrites its entry.
        // No x_floor is set without a floor for this key, as when a filter skips the bypass runs,
        // or when no CPU time was measured and rtf is 0.
        if (isFloor)
            floors[key] = rtf;
        else if (const auto floor = floors.find (key); floor != floors.end() && rtf > 0.0)
            state.counters["x_floor"] = floor->second / rtf;
    }
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    // The floors first: the others divide by them.
    for (const auto rate : throughput::sampleRates)
        for (const auto block : throughput::blockSizes)
            benchmark::RegisterBenchmark (throughput::benchmarkName ("hosted_bypass", rate, block).toRawUTF8(),
                                          [rate, block] (benchmark::State& state)
                                          { hostedThroughput (state, rate, block, nullptr); })
                ->Unit (benchmark::kMicrosecond);

    for (const auto rate : throughput::sampleRates)
        for (const auto block : throughput::blockSizes)
            for (const auto& choice : throughput::parameterChoices)
                benchmark::RegisterBenchmark (throughput::benchmarkName ("hosted", rate, block, choice.name).toRawUTF8(),
                                              [rate, block, &choice] (benchmark::State& state)
                                              { hostedThroughput (state, rate, block, &choice); })
                    ->Unit (benchmark::kMicrosecond);

    // Consumes the library's own flags; anything left over is refused with exit status 1.
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
