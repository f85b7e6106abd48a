#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::host
{

//==============================================================================
/*
    A tool's command line, read the same way by every tool. The system hands
    over bytes: a path is used as those bytes, UTF-8 or not, and a relative
    one is left for the system to resolve from the working folder, as the
    shell leaves it. Only what a tool reads as text (option names, numbers,
    settings) becomes a juce::String, and only when it is UTF-8: juce::String
    misreads other bytes, and can write past its own buffer doing so.
*/
struct CommandLine
{
    CommandLine (int argc, char* argv[]);

    /** After the program's name, as given. */
    std::vector<std::string> arguments;

    /** Argument `index` as text; nothing, with a message naming the option in
        `error`, when its bytes are not UTF-8 (a mistake in the command). */
    std::optional<juce::String> text (size_t index, std::string& error) const;
};

/** Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates,
    nothing past U+10FFFF. */
bool isUtf8 (std::string_view bytes);

/** The path as messages name it: a relative one after the working folder,
    where the system can still tell that folder (not once it is removed). */
std::string pathForMessages (const std::string& path);

//==============================================================================
/** The bundle a --plugin argument names, for JUCE's plug-in loading, which
    takes only a juce::File: the path as the system resolves it (realpath).
    Only `file` is set when that works. */
struct PluginPath
{
    std::optional<juce::File> file;
    std::string error;          // when the argument names nothing
    bool notText = false;       // when its path is not UTF-8: a mistake in the command

    static PluginPath fromArgument (const std::string& argument);
};

} // namespace morvane::host
