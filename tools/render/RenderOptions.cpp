/*
 * Turns morvane_render's arguments into a RenderOptions and supplies the usage text. parse walks
 * the arguments once, taking each value either after '=' in the same argument or from the next
 * argument. It fills the options as it goes and stops at the first mistake, leaving a message in
 * error. A help request skips the check for the required --plugin and --output.
 */
#include "tools/render/RenderOptions.h"
#include "tools/host/NumberText.h"

#include <cmath>
#include <set>

namespace
{
    // The --bpm message spells out 1 and 1000 as text, so changing these bounds means changing
    // that message too.
    constexpr double minBpm = 1.0, maxBpm = 1000.0;
    constexpr int minSampleRate = 8000, maxSampleRate = 384000;
    constexpr int maxBlockSize = 65536;

    /** The whole text as a whole number within [lowest, highest], or nothing. */
    std::optional<int> readWholeNumber (const juce::String& text, int lowest, int highest)
    {
        const auto value = morvane::host::readDecimal (text);

        // Fractions are refused, not rounded: "44100.9" reads as 44100.9, which differs from its
        // floor. The range check comes before the cast below, so that cast always fits in an int.
        if (! value.has_value() || *value != std::floor (*value) || *value < lowest || *value > highest)
            return std::nullopt;

        return (int) *value;
    }
}

std::optional<RenderOptions> RenderOptions::parse (const morvane::host::CommandLine& commandLine, std::string& error)
{
    RenderOptions options;
    bool haveOutput = false, havePlugin = false;
    const auto& arguments = commandLine.arguments;

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        // --option=value as well as --option value
        const auto equals = arguments[i].rfind ("--", 0) == 0 ? arguments[i].find ('=') : std::string::npos;
        // Only an argument starting with "--" is split at '='. "--bpm=90" gives option "--bpm"
        // with equals at 5. For "-h", or with no '=', equals is npos and substr keeps the whole
        // argument.
        const auto option = arguments[i].substr (0, equals);

        if (option == "--help" || option == "-h")
        {
            // Help is noted but the loop goes on, so an unknown option later in the line still
            // fails.
            options.showHelp = true;
            continue;
        }

        static const std::set<std::string> optionsWithValue { "--plugin", "--input", "--output", "--bpm",
                                                              "--set", "--sample-rate", "--block" };

        // This also catches a bare value in an option's place and any single-dash option other
        // than -h.
        if (optionsWithValue.count (option) == 0)
        {
            error = "unknown option \"" + arguments[i] + "\"";
            return std::nullopt;
        }

        // Without '=', ++i takes the next argument as the value, whatever it looks like, even one
        // starting with "--". With "--bpm" last, i passes the end and the option is reported as
        // lacking a value.
        if (equals == std::string::npos && ++i >= arguments.size())
        {
            error = option + " needs a value";
            return std::nullopt;
        }

        if (option == "--plugin" || option == "--input" || option == "--output")
        {
            // Paths stay as the std::string bytes given, never passing through juce::String. A
            // repeated option replaces the earlier path.
            const auto path = equals == std::string::npos ? arguments[i] : arguments[i].substr (equals + 1);

            if (path.empty())
            {
                error = option + " needs a file name, not an empty text";
                return std::nullopt;
            }

            (option == "--plugin" ? options.plugin : option == "--input" ? options.input : options.output) = path;
            // These flags are set only after the empty check, so an empty --plugin value never
            // counts as given.
            havePlugin = havePlugin || option == "--plugin";
            haveOutput = haveOutput || option == "--output";
            continue;
        }

        // Numeric and --set values go through commandLine.text. When it fails, parse returns with
        // whatever it wrote to error.
        const auto text = commandLine.text (i, error);

        if (! text.has_value())
            return std::nullopt;

        // Only the first '=' is cut, so "--set=depth=60" yields "depth=60" for the --set split
        // below.
        const auto value = equals == std::string::npos ? *text : text->fromFirstOccurrenceOf ("=", false, false);
        juce::String mistake;

        if (option == "--bpm")
        {
            // Unlike sample rate and block size, the tempo may be fractional, for example 92.5.
            const auto bpm = morvane::host::readDecimal (value);

            if (! bpm.has_value() || *bpm < minBpm || *bpm > maxBpm)
                mistake = "--bpm \"" + value + "\" is not a tempo between 1 and 1000";
            else
                options.bpm = *bpm;
        }
        else if (option == "--sample-rate")
        {
            const auto rate = readWholeNumber (value, minSampleRate, maxSampleRate);

            if (! rate.has_value())
                mistake = "--sample-rate \"" + value + "\" is not a whole number of hertz from "
                        + juce::String (minSampleRate) + " to " + juce::String (maxSampleRate);
            else
                options.sampleRate = (double) *rate;
        }
        else if (option == "--block")
        {
            const auto block = readWholeNumber (value, 1, maxBlockSize);

            if (! block.has_value())
                mistake = "--block \"" + value + "\" is not a whole number of samples from 1 to " + juce::String (maxBlockSize);
            else
                options.blockSize = *block;
        }
        else if (option == "--set")
        {
            // The name is trimmed but the value is not. "name=a=b" gives the value "a=b", and
            // repeated names are all kept in order.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();

            if (! value.containsChar ('=') || id.isEmpty())
                mistake = "--set \"" + value + "\" is not of the form name=value";
            else
                options.settings.emplace_back (id, value.fromFirstOccurrenceOf ("=", false, false));
        }

        // Every value check reports through mistake, so all of them share this one exit.
        if (mistake.isNotEmpty())
        {
            error = mistake.toStdString();
            return std::nullopt;
        }
    }

    // A help request returns here even when --plugin or --output is missing.
    if (options.showHelp)
        return options;

    if (! havePlugin || ! haveOutput)
    {
        // When both are missing, only the missing --plugin is named.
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
           "through the plug-in with a playing transport, its settings in place from the\n"
           "first sample, and writes the result as a 24-bit PCM WAV at the input's rate.\n"
           "As a host's playback does, it starts with the plug-in's 10 ms fade (in from\n"
           "silence with on, out with on=false).\n"
           "\n"
           "  --output <out.wav>    a file name ending in .wav, in a folder that exists; an\n"
           "                        existing file is replaced only once the render is\n"
           "                        complete, and keeps its owner, group, permissions,\n"
           "                        attributes and other names (written in place where a new\n"
           "                        file cannot keep them); a write-protected one is refused.\n"
           "                        A link is written through (the file it leads to is\n"
           "                        written, the link stays), but not one of another user in\n"
           "                        a sticky folder such as /tmp. A device, a pipe (/dev/fd/N)\n"
           "                        or standard output (/dev/stdout) is written to, never\n"
           "                        replaced; no message goes where the WAV goes\n"
           "  --input <in.wav>      mono or stereo WAV: PCM of 8 to 32 bits or 32-bit float\n"
           "                        (convert others: sox in.wav -e floating-point -b 32 out.wav);\n"
           "                        a pipe or /dev/stdin is read to its end first; of a file\n"
           "                        holding less audio than its header says, what it holds\n"
           "  --bpm <tempo>         host tempo, 1 to 1000 (default 120)\n"
           "  --set <name>=<value>  a parameter in its own units or as its text, for example\n"
           "                        --set speed=1/8 --set depth=60 --set on=false; repeatable\n"
           "                        names: on speed refresh depth shape offset slice input mix output\n"
           "  --sample-rate <hz>    rate of the generated loop, a whole number (default 44100);\n"
           "                        with --input it must match the file's rate\n"
           "  --block <samples>     block size the host uses (default 512)\n"
           "  --help                this text\n"
           "\n"
           "Exit status: 0 written, 1 a file or the plug-in failed, 2 a mistake in the command;\n"
           "ended by SIGINT, SIGTERM or SIGHUP it removes its temporary file and is ended by\n"
           "that signal (the shell shows 128 + its number).\n";
}
