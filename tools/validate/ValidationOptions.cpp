/*
 * Parses the validator's command line into these options one argument at a time. Flags set a
 * field, while --seed and --plugin each consume the argument after them. An unknown option, or one
 * missing its value, stops parsing with a message in error. A seed is either "time" or decimal
 * digits that wholeNumber checks for overflow, and --help ends parsing with error set to "usage".
 */
#include "tools/validate/ValidationOptions.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

namespace morvane::validate
{

namespace
{
    /** Decimal digits only, and no more than a seed holds. */
    std::optional<juce::uint64> wholeNumber (const juce::String& text)
    {
        // Only digits pass, so a sign, a space or a leading minus is refused here, since strtoull
        // would otherwise read a minus and wrap it to a large value.
        if (text.isEmpty() || ! text.containsOnly ("0123456789"))
            return std::nullopt;

        // strtoull sets errno only on failure, so it is cleared first. For example,
        // "18446744073709551616" gives ERANGE and is refused, while "18446744073709551615" is
        // accepted.
        errno = 0;
        const auto value = std::strtoull (text.toRawUTF8(), nullptr, 10);

        if (errno == ERANGE)
            return std::nullopt;

        return (juce::uint64) value;
    }
}

bool ValidationOptions::parse (const morvane::host::CommandLine& commandLine, std::string& error)
{
    const auto& args = commandLine.arguments;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto option = commandLine.text (i, error);

        if (! option.has_value())
            return false;

        const auto& arg = *option;
        // When --seed or --plugin is the last argument, this is false and the argument falls
        // through to the "unknown or incomplete" branch.
        const auto hasValue = i + 1 < args.size();

        if (arg == "--help" || arg == "-h")
        {
            error = "usage";
            return false;
        }

        if (arg == "--quick")
        {
            quick = true;
        }
        else if (arg == "--strict")
        {
            strict = true;
        }
        else if (arg == "--verbose")
        {
            verbose = true;
        }
        else if (arg == "--no-editor")
        {
            editor = false;
        }
        else if (arg == "--seed" && hasValue)
        {
            // Advancing i here means the loop never reads the value as an option of its own.
            const auto given = commandLine.text (++i, error);

            if (! given.has_value())
                return false;

            const auto text = given->trim();

            // With "time", the seed comes from the clock in milliseconds.
            if (text == "time")
            {
                seed = (juce::uint64) juce::Time::currentTimeMillis();
            }
            else if (const auto value = wholeNumber (text))
            {
                seed = *value;
            }
            else
            {
                error = ("--seed takes a whole number from 0 to " + juce::String (std::numeric_limits<juce::uint64>::max())
                         + " or \"time\", not \"" + text + "\"").toStdString();
                return false;
            }
        }
        else if (arg == "--plugin" && hasValue)
        {
            const auto path = morvane::host::PluginPath::fromArgument (args[++i]);

            // An argument that cannot be read as text fails the parse at once. A path that merely
            // cannot be found only records missingBundle, and parsing continues.
            if (path.notText)
            {
                error = path.error;
                return false;
            }

            bundle = path.file.value_or (juce::File());
            missingBundle = path.error;
        }
        else
        {
            error = ("unknown or incomplete argument \"" + arg + "\"").toStdString();
            return false;
        }
    }

    return true;
}

juce::String ValidationOptions::usage()
{
    return "usage: morvane_validate [--seed N|time] [--quick] [--strict] [--verbose] [--plugin <Morvane.vst3>] [--no-editor]\n"
           "  --seed       the run's random seed (printed at the start; replays a failure)\n"
           "  --quick      shorter phases, for the sanitizer builds\n"
           "  --strict     fail on JUCE 7.0.5's own audio-thread allocations as well\n"
           "  --verbose    a line for every stretch of audio played\n"
           "  --plugin     the bundle to validate (default: the one this build made)\n"
           "  --no-editor  never open the editor (no X display needed)\n";
}

} // namespace morvane::validate
