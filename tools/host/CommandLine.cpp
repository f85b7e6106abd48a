/*
 * Keeps the raw argv bytes as std::strings and decides where they may become text. isUtf8 checks
 * RFC 3629 well-formedness, and text converts one argument only when it passes, otherwise building
 * a message that names the option. PluginPath resolves a plug-in argument with realpath and checks
 * both the argument and the resolved path. pathForMessages prefixes a relative path with the
 * working folder, for display only.
 */
#include "tools/host/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace morvane::host
{

// Skips argv[0]; an argc of 0 gives an empty range.
CommandLine::CommandLine (int argc, char* argv[])
    : arguments (argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0))
{
}

std::optional<juce::String> CommandLine::text (size_t index, std::string& error) const
{
    // at throws std::out_of_range for an index past the end.
    const auto& bytes = arguments.at (index);

    if (isUtf8 (bytes))
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    // Name the option: the one before a value, or the part before "=" of --option=value.
    const auto equals = bytes.find ('=');

    if (bytes.rfind ("--", 0) == 0 && equals != std::string::npos)
        error = bytes.substr (0, equals) + " takes UTF-8 text; \"" + bytes.substr (equals + 1) + "\" is not";
    else if (index > 0 && arguments[index - 1].rfind ("-", 0) == 0 && isUtf8 (arguments[index - 1]))
        error = arguments[index - 1] + " takes UTF-8 text; \"" + bytes + "\" is not";
    else
        error = "\"" + bytes + "\" is not UTF-8 text";

    return std::nullopt;
}

bool isUtf8 (std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];
        // Lead bytes 0x80 to 0xc1 and 0xf5 upward get 0: these are continuation bytes and leads
        // that could only start overlong or too-large forms.
        const int length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                         : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;

        if (length == 0 || i + (size_t) length > bytes.size())
            return false;

        // The second byte's range also rules out overlong forms, surrogates and values past U+10FFFF.
        const auto second = length > 1 ? (unsigned char) bytes[i + 1] : 0x80;
        // For example, ED A0 80 fails because A0 is above 0x9f, where surrogates begin, and E0 80
        // 80 fails because 80 is below 0xa0. For a one-byte character second is 0x80, which passes
        // the default range.
        const unsigned char lowest = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
        const unsigned char highest = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;

        if (second < lowest || second > highest)
            return false;

        for (int k = 2; k < length; ++k)
            if (((unsigned char) bytes[i + (size_t) k] & 0xc0) != 0x80)
                return false;

        i += (size_t) length;
    }

    return true;
}

std::string pathForMessages (const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return path;

    // getcwd with a null buffer allocates the name, and the unique_ptr releases it with free.
    const std::unique_ptr<char, decltype (&std::free)> folder (::getcwd (nullptr, 0), &std::free);

    if (folder == nullptr)
        return path;

    const std::string_view name (folder.get());
    return std::string (name) + (name == "/" ? "" : "/") + path;
}

PluginPath PluginPath::fromArgument (const std::string& argument)
{
    const auto notText = [&] (const std::string& why)
    {
        return PluginPath { std::nullopt, "cannot load " + argument + ": JUCE loads a plug-in only from a path that is UTF-8, " + why, true };
    };

    if (! isUtf8 (argument))
        return notText ("and this one is not");

    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (argument.c_str(), nullptr), &std::free);

    if (resolved == nullptr)
    {
        // Saved at once so that the calls building the message cannot change it; a plain missing
        // file gets no extra reason.
        const auto error = errno;
        return { std::nullopt, "no such plug-in: " + argument + (error == ENOENT ? "" : " (" + std::string (std::strerror (error)) + ")") };
    }

    // Resolving can bring in folder names the argument did not spell, so the result is checked
    // again.
    if (! isUtf8 (resolved.get()))
        return notText ("and the folder it is in has a name that is not: " + std::string (resolved.get()));

    return { juce::File (juce::String::fromUTF8 (resolved.get())), {} };
}

} // namespace morvane::host
