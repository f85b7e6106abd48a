// morvane_render: runs a WAV file, or a generated drum loop, through the
// Morvane VST3 with a playing transport at a given tempo and writes a WAV.

#include "processor/ParameterSet.h"
#include "tools/host/BlockRenderer.h"
#include "tools/host/ParameterAccess.h"
#include "tools/host/PluginLoader.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/TestLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
    constexpr int exitFailure = 1; // a file or the plug-in let us down
    constexpr int exitUsage = 2;   // the command line asks for something impossible

    constexpr int outputBitsPerSample = 24;
    constexpr double progressAfterSeconds = 30.0; // shorter files render without progress lines

    int fail (int code, const juce::String& message)
    {
        std::cerr << "morvane_render: " << message << std::endl;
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

    //==============================================================================
    /** Where the audio comes from: a WAV file read chunk by chunk, or the loop. */
    class Source
    {
    public:
        juce::Result open (const RenderOptions& options)
        {
            if (options.input == juce::File())
            {
                sampleRate = options.sampleRate.value_or (RenderOptions::defaultSampleRate);
                loop = makeTestLoop (sampleRate, options.bpm);
                numChannels = loop.getNumChannels();
                length = loop.getNumSamples();
                return juce::Result::ok();
            }

            const auto& file = options.input;

            if (! file.existsAsFile())
                return juce::Result::fail ("cannot read " + file.getFullPathName() + ": no such file");

            auto stream = file.createInputStream();

            if (stream == nullptr)
                return juce::Result::fail ("cannot read " + file.getFullPathName());

            reader.reset (juce::WavAudioFormat().createReaderFor (stream.release(), true));

            if (reader == nullptr)
                return juce::Result::fail (file.getFullPathName() + " is not a WAV file this tool can read");

            if (reader->numChannels != 1 && reader->numChannels != 2)
                return juce::Result::fail (file.getFullPathName() + " has " + juce::String (reader->numChannels)
                                           + " channels; only mono and stereo are supported");

            if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
                return juce::Result::fail (file.getFullPathName() + " holds no audio or is too long");

            if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
                return juce::Result::fail (file.getFullPathName() + " has an unusable sample rate");

            if (options.sampleRate.has_value() && *options.sampleRate != reader->sampleRate)
                return juce::Result::fail (file.getFullPathName() + " is at " + juce::String (reader->sampleRate)
                                           + " Hz, not the " + juce::String (*options.sampleRate)
                                           + " Hz asked for (this tool does not resample)");

            sampleRate = reader->sampleRate;
            numChannels = (int) reader->numChannels;
            length = (int) reader->lengthInSamples;
            return juce::Result::ok();
        }

        /** The next numSamples (or fewer at the end) into the start of buffer. */
        bool read (juce::AudioBuffer<float>& buffer, int start, int numSamples)
        {
            if (reader == nullptr)
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    buffer.copyFrom (ch, 0, loop, ch, start, numSamples);

                return true;
            }

            return reader->read (&buffer, 0, numSamples, start, true, numChannels > 1);
        }

        double sampleRate = 0.0;
        int numChannels = 0;
        int length = 0;

    private:
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::AudioBuffer<float> loop;
    };

    //==============================================================================
    int run (const RenderOptions& options)
    {
        for (const auto& [id, text] : options.settings)
            if (! isKnownParameter (id))
                return fail (exitUsage, "unknown parameter \"" + id
                                        + "\" (known: on speed refresh depth shape offset slice input mix output)");

        Source source;

        if (const auto opened = source.open (options); opened.failed())
            return fail (exitFailure, opened.getErrorMessage());

        juce::String error;
        auto plugin = morvane::host::loadPlugin (options.plugin, source.sampleRate, options.blockSize, error);

        if (plugin == nullptr)
            return fail (exitFailure, error);

        if (const auto prepared = morvane::host::prepare (*plugin, source.sampleRate, options.blockSize, source.numChannels);
            prepared.failed())
            return fail (exitFailure, prepared.getErrorMessage());

        for (const auto& [id, text] : options.settings)
        {
            if (const auto set = morvane::host::setParameterFromText (*plugin, id, text); set.failed())
                return fail (exitUsage, set.getErrorMessage());

            std::cout << id << " = " << morvane::host::findParameter (*plugin, id)->getCurrentValueAsText() << "\n";
        }

        // Written beside the target and moved over it only when complete.
        options.output.getParentDirectory().createDirectory();
        juce::TemporaryFile temporary (options.output);
        std::unique_ptr<juce::AudioFormatWriter> writer;

        if (auto stream = temporary.getFile().createOutputStream())
        {
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), source.sampleRate,
                                                                  (unsigned int) source.numChannels,
                                                                  outputBitsPerSample, {}, 0));
            if (writer != nullptr)
                stream.release(); // now the writer's
        }

        if (writer == nullptr)
            return fail (exitFailure, "cannot write " + options.output.getFullPathName());

        morvane::host::HostPlayHead playHead;
        playHead.setSampleRate (source.sampleRate);
        playHead.setTempo (options.bpm);
        playHead.setPlaying (true);

        // Chunks of whole blocks, so that the blocks the plug-in sees do not
        // depend on how the file is read.
        const int chunkLength = options.blockSize * juce::jmax (1, 65536 / options.blockSize);
        juce::AudioBuffer<float> chunk (source.numChannels, chunkLength);
        const bool showProgress = source.length > (int) (progressAfterSeconds * source.sampleRate);
        int lastTenth = 0;

        for (int start = 0; start < source.length; start += chunkLength)
        {
            const int length = juce::jmin (chunkLength, source.length - start);
            chunk.setSize (source.numChannels, length, false, false, true);

            if (! source.read (chunk, start, length))
                return fail (exitFailure, "cannot read " + options.input.getFullPathName());

            morvane::host::render (*plugin, chunk, options.blockSize, &playHead);

            if (! writer->writeFromAudioSampleBuffer (chunk, 0, length))
                return fail (exitFailure, "cannot write " + options.output.getFullPathName());

            const int tenth = (int) ((juce::int64) (start + length) * 10 / source.length);

            if (showProgress && tenth > lastTenth)
            {
                lastTenth = tenth;
                std::cout << "rendered " << tenth * 10 << " %" << std::endl;
            }
        }

        writer.reset();
        plugin.reset();

        if (! temporary.overwriteTargetFileWithTemporary())
            return fail (exitFailure, "cannot write " + options.output.getFullPathName());

        std::cout << "wrote " << options.output.getFullPathName() << ": "
                  << juce::String ((double) source.length / source.sampleRate, 2) << " s, "
                  << (source.numChannels == 1 ? "mono" : "stereo") << ", "
                  << source.sampleRate << " Hz, " << options.bpm << " BPM"
                  << (options.input == juce::File() ? ", generated test loop" : "") << std::endl;
        return 0;
    }
}

//==============================================================================
int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = RenderOptions::parse (arguments, error);

    if (! options.has_value())
        return fail (exitUsage, error + " (morvane_render --help shows the options)");

    if (options->showHelp)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    // The VST3 hosting needs a message manager; this thread is its message thread.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    return run (*options);
}
