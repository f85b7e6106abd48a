#include "tools/host/PluginLoader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace morvane::host
{

namespace
{
    /** JUCE reads the working folder as text: to find the running program,
        and to return to it after making an instance, for which it moves to
        the bundle's folder. Where that folder's name is not UTF-8, it lands
        elsewhere, or never finishes reading it. While this lives, the working
        folder is the bundle's (a juce::File, so its name is UTF-8), and the
        one before is returned to by descriptor. */
    class InBundleFolder
    {
    public:
        explicit InBundleFolder (const juce::File& bundle)
            : previous (::open (".", O_PATH | O_DIRECTORY | O_CLOEXEC))
        {
            if (previous >= 0 && ::chdir (bundle.getParentDirectory().getFullPathName().toRawUTF8()) != 0)
                ::close (std::exchange (previous, -1));
        }

        ~InBundleFolder() { returnToPrevious(); }

        /** An empty text when back where it was (or never moved). */
        juce::String returnToPrevious()
        {
            if (previous < 0)
                return {};

            // Relative paths would be taken from the wrong folder after a failure.
            const bool returned = ::fchdir (previous) == 0;
            const auto error = errno;
            ::close (std::exchange (previous, -1));
            return returned ? juce::String() : "cannot return to the working folder: " + juce::String (std::strerror (error));
        }

    private:
        int previous;

        JUCE_DECLARE_NON_COPYABLE (InBundleFolder)
    };
}

juce::Result describePlugin (const juce::File& bundle, juce::PluginDescription& description)
{
    if (! bundle.exists())
        return juce::Result::fail ("no such plug-in: " + bundle.getFullPathName());

    const InBundleFolder inBundleFolder (bundle);
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        return juce::Result::fail ("not a loadable VST3 plug-in: " + bundle.getFullPathName());

    description = *types.getFirst();
    return juce::Result::ok();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error)
{
    juce::PluginDescription description;

    if (const auto described = describePlugin (bundle, description); described.failed())
    {
        error = described.getErrorMessage();
        return nullptr;
    }

    InBundleFolder inBundleFolder (bundle);
    juce::VST3PluginFormat format;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (const auto notReturned = inBundleFolder.returnToPrevious(); notReturned.isNotEmpty())
    {
        error = notReturned;
        return nullptr;
    }

    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated: " + bundle.getFullPathName();

    return instance;
}

} // namespace morvane::host
