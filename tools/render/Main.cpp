// morvane_render: runs a WAV file, or a generated drum loop, through the
// Morvane VST3 with a playing transport at a given tempo and writes a 24-bit
// PCM WAV.

#include "processor/ParameterSet.h"
#include "tools/host/BlockRenderer.h"
#include "tools/host/ParameterAccess.h"
#include "tools/host/PluginLoader.h"
#include "tools/render/InputAudio.h"
#include "tools/render/OutputFile.h"
#include "tools/render/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <iostream>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
    constexpr int exitFailure = 1; // a file or the plug-in let us down
    constexpr int exitUsage = 2;   // the command line asks for something impossible

    constexpr double progressAfterSeconds = 30.0; // shorter files render without progress lines

    /** Where messages go: never into the file the WAV goes to, so that no
        message ends up inside the audio. */
    struct Console
    {
        std::ostream* report = &std::cout; // what was done
        std::ostream* errors = &std::cerr; // what went wrong, and notes

        void keepClearOf (const OutputFile& output)
        {
            static std::ostream nowhere (nullptr);

            const auto pick = [&] (int preferred, std::ostream& preferredStream, int other, std::ostream& otherStream)
            {
                if (! output.wouldMixWith (preferred))
                    return &preferredStream;

                // The exit status still tells what happened.
                return output.wouldMixWith (other) ? &nowhere : &otherStream;
            };

            report = pick (STDOUT_FILENO, std::cout, STDERR_FILENO, std::cerr);
            errors = pick (STDERR_FILENO, std::cerr, STDOUT_FILENO, std::cout);
        }
    };

    Console console;

    int fail (int code, const std::string& message)
    {
        *console.errors << "morvane_render: " << message << std::endl;
        return code;
    }

    bool isKnownParameter (const juce::String& id)
    {
        for (const auto* known : { &onParamID, &speedParamID, &refreshParamID, &depthParamID, &shapeParamID,
                                   &offsetParamID, &sliceParamID, &inputParamID, &mixParamID, &outputParamID })
            if (*known == id)
                return true;

        return false;
    }

    /** A host that loads a project has its settings in place and runs stopped
        blocks before it plays. One stopped block does the same here: it hands
        the settings over (a hosted instance takes changes with its next block)
        and starts the period afresh with them. Its output is not part of the
        render. */
    void settle (juce::AudioProcessor& plugin, morvane::host::HostPlayHead& playHead, int numChannels, int blockSize)
    {
        juce::AudioBuffer<float> silence (numChannels, blockSize);
        silence.clear();

        playHead.setPlaying (false);
        plugin.setPlayHead (&playHead);
        morvane::host::renderBlock (plugin, silence, 0, blockSize, &playHead);
        playHead.setPlaying (true);
    }

    //==============================================================================
    int run (const RenderOptions& options)
    {
        // Everything is checked before anything is created, written, read or printed.
        OutputFile output;
        const auto checked = output.check (options.output);
        console.keepClearOf (output);

        for (const auto& [id, text] : options.settings)
            if (! isKnownParameter (id))
                return fail (exitUsage, "unknown parameter \"" + id.toStdString()
                                        + "\" (known: on speed refresh depth shape offset slice input mix output)");

        if (! checked.empty())
            return fail (exitFailure, checked);

        // A link's own name or the name it leads to (/dev/fd/N names none).
        if (! output.isStream() && ! output.namesWavFile())
            return fail (exitUsage, "--output " + options.output + ": this tool writes "
                                    + RenderOptions::outputFormat + " only; give a name ending in .wav");

        const auto bundle = morvane::host::PluginPath::fromArgument (options.plugin);

        if (! bundle.file.has_value())
            return fail (bundle.notText ? exitUsage : exitFailure, bundle.error);

        // The settings are taken by the plug-in itself before the input is read:
        // a pipe read to its end cannot be read again after a mistake. The
        // instance hands them to its processor with its first block.
        juce::String error;
        auto plugin = morvane::host::loadPlugin (*bundle.file, options.sampleRate.value_or (RenderOptions::defaultSampleRate),
                                                 options.blockSize, error);

        if (plugin == nullptr)
            return fail (exitFailure, error.toStdString());

        juce::StringArray settingsTaken;

        for (const auto& [id, text] : options.settings)
        {
            if (const auto set = morvane::host::setParameterFromText (*plugin, id, text); set.failed())
                return fail (exitUsage, set.getErrorMessage().toStdString());

            settingsTaken.add (id + " = " + morvane::host::findParameter (*plugin, id)->getCurrentValueAsText());
        }

        InputAudio source;
        std::string note;

        if (const auto failed = source.open (options, note); ! failed.empty())
            return fail (exitFailure, failed);

        if (const auto prepared = morvane::host::prepare (*plugin, source.sampleRate, options.blockSize, source.numChannels);
            prepared.failed())
            return fail (exitFailure, prepared.getErrorMessage().toStdString());

        if (const auto failed = output.open(); ! failed.empty())
            return fail (exitFailure, failed);

        auto& report = *console.report;

        if (! note.empty())
            *console.errors << "morvane_render: note: " << note << std::endl;

        for (const auto& line : settingsTaken)
            report << line << "\n";

        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (output.createStream().release(), source.sampleRate,
                                                    (unsigned int) source.numChannels,
                                                    RenderOptions::outputBitsPerSample, {}, 0));

        if (writer == nullptr)
            return fail (exitFailure, output.getWriteError());

        morvane::host::HostPlayHead playHead;
        playHead.setSampleRate (source.sampleRate);
        playHead.setTempo (options.bpm);
        settle (*plugin, playHead, source.numChannels, options.blockSize);

        // Chunks of whole blocks, so that the blocks the plug-in sees do not
        // depend on how the file is read.
        const int chunkLength = options.blockSize * juce::jmax (1, 65536 / options.blockSize);
        juce::AudioBuffer<float> chunk (source.numChannels, chunkLength);
        const bool showProgress = (double) source.length > progressAfterSeconds * source.sampleRate;
        int lastTenth = 0;

        for (juce::int64 start = 0; start < source.length; start += chunkLength)
        {
            const int length = (int) juce::jmin ((juce::int64) chunkLength, source.length - start);
            chunk.setSize (source.numChannels, length, false, false, true);

            if (! source.read (chunk, start, length))
                return fail (exitFailure, "cannot read " + morvane::host::pathForMessages (options.input)
                                          + ": it has changed while being read");

            morvane::host::render (*plugin, chunk, options.blockSize, &playHead);

            if (! writer->writeFromAudioSampleBuffer (chunk, 0, length))
                return fail (exitFailure, output.getWriteError());

            const int tenth = (int) ((start + length) * 10 / source.length);

            if (showProgress && tenth > lastTenth)
            {
                lastTenth = tenth;
                report << "rendered " << tenth * 10 << " %" << std::endl;
            }
        }

        writer.reset(); // completes the header
        plugin.reset();

        if (const auto failed = output.commit(); ! failed.empty())
            return fail (exitFailure, failed);

        report << "wrote " << output.getShownName() << ": "
               << juce::String ((double) source.length / source.sampleRate, 2) << " s, "
               << (source.numChannels == 1 ? "mono" : "stereo") << ", "
               << source.sampleRate << " Hz, " << RenderOptions::outputFormat << ", " << options.bpm << " BPM"
               << (options.input.empty() ? ", generated test loop" : "") << std::endl;
        return 0;
    }
}

//==============================================================================
int main (int argc, char* argv[])
{
    std::string error;
    const auto options = RenderOptions::parse (morvane::host::CommandLine (argc, argv), error);

    if (! options.has_value())
        return fail (exitUsage, error + " (morvane_render --help shows the options)");

    if (options->showHelp)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    // A reader that goes away is a write error with a message, not a silent death.
    std::signal (SIGPIPE, SIG_IGN);

    // The VST3 hosting needs a message manager; this thread is its message thread.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    return run (*options);
}
