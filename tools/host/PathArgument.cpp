/*
 * Turns a path argument into an absolute path, resolved through realpath where the file or its
 * folder exists.
 */
#include "tools/host/PathArgument.h"

#include <climits>
#include <optional>
#include <cstdlib>

namespace morvane::host
{

namespace
{
    std::optional<juce::String> resolved (const juce::String& path)
    {
        char buffer[PATH_MAX];

        if (::realpath (path.toRawUTF8(), buffer) == nullptr)
            return std::nullopt;

        return juce::String::fromUTF8 (buffer);
    }
}

juce::String absolutePathFromArgument (const juce::String& argument)
{
    if (argument.startsWithChar ('/') || argument.isEmpty())
        return argument;

    // Trimming the trailing slash keeps a working folder of "/" from producing "//".
    return juce::File::getCurrentWorkingDirectory().getFullPathName().trimCharactersAtEnd ("/") + "/" + argument;
}

juce::File fileFromArgument (const juce::String& argument)
{
    const auto path = absolutePathFromArgument (argument);

    if (const auto whole = resolved (path))
        return juce::File (*whole);

    const auto name = path.fromLastOccurrenceOf ("/", false, false);

    // Lets a file that does not exist yet resolve through its folder; "." and ".." would not name
    // a child.
    if (name.isNotEmpty() && name != "." && name != "..")
        if (const auto folder = resolved (path.upToLastOccurrenceOf ("/", true, false)))
            return juce::File (*folder).getChildFile (name);

    return juce::File (path);
}

} // namespace morvane::host
