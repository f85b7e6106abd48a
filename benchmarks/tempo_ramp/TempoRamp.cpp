// A built Morvane.vst3 playing while the host tempo falls, as in a session
// whose tempo is automated down: stereo, 256-sample blocks (at 48 kHz unless
// told otherwise), noise in,
// the tempo moving linearly over 30 s of audio (after one second at the first
// tempo, not counted). Counted on the thread that calls processBlock, for each
// fall and each bundle: heap calls, those of 64 KiB and more, the largest, the
// page faults (the system hands out memory a page at a time, on first touch,
// for a price like a heap call's), and the worst and median block time.
//
// Several bundles are played in turn, fall by fall, so that their figures share
// one run of the machine. A shared machine stalls now and then for
// milliseconds, in any block; what a block costs every time is its own work.
// So the summary takes each block at its fastest over the runs, then the worst
// and the median of those, and gives them as ratios to the first bundle's.

#include "tools/allocation_watch/AllocationWatch.h"
#include "tools/host/BlockRenderer.h"
#include "tools/host/HostPlayHead.h"
#include "tools/host/NumberText.h"
#include "tools/host/ParameterAccess.h"
#include "tools/host/CommandLine.h"
#include "tools/host/PluginLoader.h"
#include "tools/host/Folders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
    double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int numChannels = 2;

    struct Fall
    {
        const char* speed;
        double from, to;

        juce::String describe() const
        {
            return juce::String (speed) + ", " + juce::String (from, 0) + " -> " + juce::String (to, 0) + " BPM";
        }
    };

    constexpr Fall falls[] {
        { "2 BARS", 120.0, 60.0 },
        { "2 BARS", 120.0, 30.0 },
        { "2 BARS", 120.0, 20.0 },
        { "1 BAR",  140.0, 20.0 },
    };

    struct Bundle
    {
        juce::String label;
        juce::File file;
    };

    struct Figures
    {
        juce::int64 heapCalls = 0, largeCalls = 0, pageFaults = 0;
        size_t largest = 0;
        std::vector<double> blockMs;
    };

    juce::String megabytes (size_t bytes)
    {
        return bytes == 0 ? juce::String ("-") : juce::String ((double) bytes / 1.0e6, 2) + " MB";
    }

    juce::String blockTime (double ms)
    {
        return ms >= 1.0 ? juce::String (ms, 2) + " ms" : juce::String (ms * 1000.0, 1) + " us";
    }

    juce::int64 pageFaultsSoFar()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return (juce::int64) usage.ru_minflt + (juce::int64) usage.ru_majflt;
    }

    double worst (const std::vector<double>& values)
    {
        return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
    }

    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) (values.size() / 2), values.end());
        return values[values.size() / 2];
    }

    juce::Result measure (const Bundle& bundle, const Fall& fall, double seconds, Figures& figures)
    {
        juce::String error;
        auto plugin = morvane::host::loadPlugin (bundle.file, sampleRate, blockSize, error);

        if (plugin == nullptr)
            return juce::Result::fail (error);

        if (const auto prepared = morvane::host::prepare (*plugin, sampleRate, blockSize, numChannels); prepared.failed())
            return prepared;

        if (const auto set = morvane::host::setParameterFromText (*plugin, "speed", fall.speed); set.failed())
            return set;

        morvane::host::HostPlayHead playHead;
        playHead.setSampleRate (sampleRate);
        playHead.setTempo (fall.from);
        playHead.setPlaying (true);
        plugin->setPlayHead (&playHead);

        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (42);
        morvane::HeapTally heap;
        heap.recordStacks = false;
        juce::int64 faults = 0;

        // Returns the block's time in milliseconds.
        const auto playBlock = [&]
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, random.nextFloat() - 0.5f);

            heap.clear();
            const juce::ScopedLock lock (plugin->getCallbackLock());
            const auto faultsBefore = pageFaultsSoFar();
            const auto start = std::chrono::steady_clock::now();

            {
                const morvane::AllocationWatch::Armed armed (heap);
                plugin->processBlock (block, midi);
            }

            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            faults = pageFaultsSoFar() - faultsBefore;
            playHead.advance (blockSize);
            return took.count();
        };

        // The thread's and the framework's first calls, at the first tempo.
        for (int b = 0; b < (int) (sampleRate / blockSize); ++b)
            playBlock();

        const int numBlocks = juce::jmax (2, (int) (seconds * sampleRate / blockSize));
        figures = {};
        figures.blockMs.reserve ((size_t) numBlocks);

        for (int b = 0; b < numBlocks; ++b)
        {
            playHead.setTempo (fall.from + (fall.to - fall.from) * (double) b / (double) (numBlocks - 1));
            figures.blockMs.push_back (playBlock());

            figures.pageFaults += faults;
            figures.heapCalls += heap.allocations;
            figures.largeCalls += heap.largeAllocations;
            figures.largest = std::max (figures.largest, heap.largest);
        }

        return juce::Result::ok();
    }

    void printHeader()
    {
        std::printf ("%-8s %-22s %10s %8s %10s %11s %11s %10s\n", "bundle", "setting", "heap calls", ">=64KiB", "largest",
                     "page faults", "worst block", "median");
    }

    void printRow (const juce::String& bundle, const Fall& fall, const Figures& f, const std::vector<double>& blockMs,
                   const juce::String& extra)
    {
        std::printf ("%-8s %-22s %10lld %8lld %10s %11lld %11s %10s%s\n", bundle.toRawUTF8(), fall.describe().toRawUTF8(),
                     (long long) f.heapCalls, (long long) f.largeCalls, megabytes (f.largest).toRawUTF8(), (long long) f.pageFaults,
                     blockTime (worst (blockMs)).toRawUTF8(), blockTime (median (blockMs)).toRawUTF8(), extra.toRawUTF8());
    }

    const char* const usage =
        "usage: morvane_tempo_ramp [--runs N] [--seconds S] [--rate HZ] [[label=]<Morvane.vst3> ...]\n"
        "  --runs     how many times every fall is played through every bundle, 1 to 1000\n"
        "             (default 5); the summary takes each block at its fastest over the runs\n"
        "  --seconds  how long each fall lasts, in seconds of audio, 1 to 3600 (default 30)\n"
        "  --rate     the sample rate, a whole number of hertz from 8000 to 384000 (default 48000)\n"
        "  bundles    played in turn, the first one the base of the ratios (default: this build's)\n";

    /** The whole text as a number within [lowest, highest] (whole when asked), or nothing. */
    std::optional<double> readNumber (const juce::String& text, double lowest, double highest, bool whole)
    {
        const auto value = morvane::host::readDecimal (text);

        if (! value.has_value() || *value < lowest || *value > highest || (whole && *value != std::floor (*value)))
            return std::nullopt;

        return value;
    }
}

int main (int argc, char* argv[])
{
    int runs = 5;
    double seconds = 30.0;
    std::vector<Bundle> bundles;
    std::string missingBundle;

    const auto refuse = [] (const std::string& message)
    {
        std::fprintf (stderr, "morvane_tempo_ramp: %s\n%s", message.c_str(), usage);
        return 2;
    };

    const morvane::host::CommandLine commandLine (argc, argv);
    const auto& args = commandLine.arguments;
    std::string error;

    for (size_t i = 0; i < args.size(); ++i)
    {
        // A bundle's path stays bytes: only options, numbers and labels are text.
        if (args[i].rfind ("-", 0) != 0)
        {
            const auto equals = args[i].find ('=');
            const auto label = equals == std::string::npos ? std::to_string (bundles.size() + 1) : args[i].substr (0, equals);
            const auto path = morvane::host::PluginPath::fromArgument (equals == std::string::npos ? args[i] : args[i].substr (equals + 1));

            if (! morvane::host::isUtf8 (label))
                return refuse ("the label \"" + label + "\" is not UTF-8 text");

            if (path.notText)
                return refuse (path.error);

            if (missingBundle.empty())
                missingBundle = path.error;

            bundles.push_back ({ juce::String::fromUTF8 (label.data(), (int) label.size()), path.file.value_or (juce::File()) });
            continue;
        }

        const auto option = commandLine.text (i, error);

        if (! option.has_value())
            return refuse (error);

        const auto& arg = *option;

        if (arg == "--help" || arg == "-h")
        {
            std::printf ("%s", usage);
            return 0;
        }

        if (arg == "--runs" || arg == "--seconds" || arg == "--rate")
        {
            if (i + 1 >= args.size())
                return refuse ((arg + " needs a value").toStdString());

            const auto value = commandLine.text (++i, error);

            if (! value.has_value())
                return refuse (error);

            const auto& text = *value;

            if (arg == "--runs")
            {
                const auto number = readNumber (text, 1, 1000, true);

                if (! number.has_value())
                    return refuse (("--runs \"" + text + "\" is not a whole number from 1 to 1000").toStdString());

                runs = (int) *number;
            }
            else if (arg == "--seconds")
            {
                const auto number = readNumber (text, 1, 3600, false);

                if (! number.has_value())
                    return refuse (("--seconds \"" + text + "\" is not a number of seconds from 1 to 3600").toStdString());

                seconds = *number;
            }
            else
            {
                const auto number = readNumber (text, 8000, 384000, true);

                if (! number.has_value())
                    return refuse (("--rate \"" + text + "\" is not a whole number of hertz from 8000 to 384000").toStdString());

                sampleRate = *number;
            }
        }
        else
        {
            return refuse (("unknown option \"" + arg + "\"").toStdString());
        }
    }

    if (bundles.empty())
        bundles.push_back ({ "this", juce::File (MORVANE_VST3_BUNDLE) });

    if (! missingBundle.empty())
    {
        std::fprintf (stderr, "morvane_tempo_ramp: %s\n", missingBundle.c_str());
        return 1;
    }

    for (const auto& b : bundles)
    {
        if (! b.file.exists())
        {
            std::fprintf (stderr, "morvane_tempo_ramp: no such plug-in: %s\n", b.file.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    // Every path given is resolved by now.
    morvane::folders::leaveWorkingFolder();

    // Large blocks straight from the system and back to it, as in a fresh
    // process: glibc would otherwise raise this threshold after the first such
    // block is freed, and one measurement would find the pages the one before
    // had touched already.
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);

    morvane::AllocationWatch::initialise();
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    for (const auto& b : bundles)
        std::printf ("%s: %s\n", b.label.toRawUTF8(), b.file.getFullPathName().toRawUTF8());

    std::printf ("%g Hz stereo, %d-sample blocks (%.2f ms each), noise in, the tempo falling linearly over %.0f s;\n"
                 "counted on the thread that calls processBlock (heap calls: %s)\n\n",
                 sampleRate, blockSize, 1000.0 * blockSize / sampleRate, seconds, morvane::AllocationWatch::method());

    // By fall and bundle: the heap figures (the same every run) and each block at its fastest.
    std::map<std::pair<size_t, size_t>, Figures> fastest;
    printHeader();

    for (int run = 0; run < runs; ++run)
    {
        for (size_t f = 0; f < std::size (falls); ++f)
        {
            for (size_t b = 0; b < bundles.size(); ++b)
            {
                Figures figures;

                if (const auto result = measure (bundles[b], falls[f], seconds, figures); result.failed())
                {
                    std::fprintf (stderr, "morvane_tempo_ramp: %s: %s\n", bundles[b].label.toRawUTF8(),
                                  result.getErrorMessage().toRawUTF8());
                    return 1;
                }

                printRow (bundles[b].label, falls[f], figures, figures.blockMs, "  (run " + juce::String (run + 1) + ")");
                std::fflush (stdout);

                auto& kept = fastest[{ f, b }];
                const auto previous = std::move (kept.blockMs);
                kept = std::move (figures);

                for (size_t i = 0; i < previous.size() && i < kept.blockMs.size(); ++i)
                    kept.blockMs[i] = std::min (kept.blockMs[i], previous[i]);
            }
        }
    }

    std::printf ("\nsummary: each block at its fastest of %d run(s)%s\n", runs,
                 bundles.size() > 1 ? ("; ratios: " + bundles.front().label + "'s time / this bundle's").toRawUTF8() : "");
    printHeader();

    for (size_t f = 0; f < std::size (falls); ++f)
    {
        const auto& base = fastest[{ f, 0 }].blockMs;

        for (size_t b = 0; b < bundles.size(); ++b)
        {
            const auto& figures = fastest[{ f, b }];
            const auto ratios = b == 0 ? juce::String()
                                       : "   worst x" + juce::String (worst (base) / worst (figures.blockMs), 1)
                                             + ", median x" + juce::String (median (base) / median (figures.blockMs), 2);
            printRow (bundles[b].label, falls[f], figures, figures.blockMs, ratios);
        }
    }

    return 0;
}
