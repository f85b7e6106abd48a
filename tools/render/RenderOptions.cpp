#include "tools/render/RenderOptions.h"

#include <cmath>
#include <cstdlib>

namespace
{
    constexpr double minBpm = 1.0, maxBpm = 1000.0;
    constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;
    constexpr int maxBlockSize = 65536;

    /** The whole text as a finite number, or nothing. */
    std::optional<double> readNumber (const juce::String& text)
    {
        const auto utf8 = text.trim().toStdString();
        char* end = nullptr;
        const double value = std::strtod (utf8.c_str(), &end);

        if (utf8.empty() || *end != '\0' || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

std::optional<RenderOptions> RenderOptions::parse (const juce::StringArray& arguments, juce::String& error)
{
    RenderOptions options;
    bool haveOutput = false, havePlugin = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto option = arguments[i];
        juce::String value;
        bool haveValue = false;

        // --option=value as well as --option value
        if (option.startsWith ("--") && option.containsChar ('='))
        {
            value = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
            haveValue = true;
        }

        if (option == "--help" || option == "-h")
        {
            options.showHelp = true;
            continue;
        }

        static const juce::StringArray optionsWithValue { "--plugin", "--input", "--output", "--bpm",
                                                          "--set", "--sample-rate", "--block" };

        if (! optionsWithValue.contains (option))
        {
            error = "unknown option \"" + arguments[i] + "\"";
            return std::nullopt;
        }

        if (! haveValue)
        {
            if (i + 1 >= arguments.size())
            {
                error = option + " needs a value";
                return std::nullopt;
            }

            value = arguments[++i];
        }

        if (option == "--plugin")
        {
            options.plugin = fileFromArgument (value);
            havePlugin = true;
        }
        else if (option == "--input")
        {
            options.input = fileFromArgument (value);
        }
        else if (option == "--output")
        {
            options.output = fileFromArgument (value);
            haveOutput = true;
        }
        else if (option == "--bpm")
        {
            const auto bpm = readNumber (value);

            if (! bpm.has_value() || *bpm < minBpm || *bpm > maxBpm)
            {
                error = "--bpm \"" + value + "\" is not a tempo between 1 and 1000";
                return std::nullopt;
            }

            options.bpm = *bpm;
        }
        else if (option == "--sample-rate")
        {
            const auto rate = readNumber (value);

            if (! rate.has_value() || *rate < minSampleRate || *rate > maxSampleRate)
            {
                error = "--sample-rate \"" + value + "\" is not a rate between 8000 and 384000";
                return std::nullopt;
            }

            options.sampleRate = *rate;
        }
        else if (option == "--block")
        {
            const auto block = readNumber (value);

            if (! block.has_value() || *block < 1.0 || *block > (double) maxBlockSize || *block != std::floor (*block))
            {
                error = "--block \"" + value + "\" is not a whole number of samples from 1 to " + juce::String (maxBlockSize);
                return std::nullopt;
            }

            options.blockSize = (int) *block;
        }
        else if (option == "--set")
        {
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();

            if (! value.containsChar ('=') || id.isEmpty())
            {
                error = "--set \"" + value + "\" is not of the form name=value";
                return std::nullopt;
            }

            options.settings.emplace_back (id, value.fromFirstOccurrenceOf ("=", false, false));
        }
    }

    if (options.showHelp)
        return options;

    if (! havePlugin || ! haveOutput)
    {
        error = havePlugin ? "--output is missing" : "--plugin is missing";
        return std::nullopt;
    }

    return options;
}

juce::String RenderOptions::usage()
{
    return "usage: morvane_render --plugin <Morvane.vst3> --output <out.wav> [options]\n"
           "\n"
           "Runs a WAV file (or, without --input, a generated drum loop of four bars)\n"
           "through the plug-in with a playing transport and writes the result.\n"
           "\n"
           "  --input <in.wav>      mono or stereo WAV to process\n"
           "  --bpm <tempo>         host tempo, 1 to 1000 (default 120)\n"
           "  --set <name>=<value>  a parameter in its own units or as its text, for example\n"
           "                        --set speed=1/8 --set depth=60 --set on=false; repeatable\n"
           "                        names: on speed refresh depth shape offset slice input mix output\n"
           "  --sample-rate <hz>    rate of the generated loop (default 44100); with --input\n"
           "                        it must match the file's rate\n"
           "  --block <samples>     block size the host uses (default 512)\n";
}
