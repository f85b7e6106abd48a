#include "tools/host/PluginLoader.h"

namespace morvane::host
{

juce::Result describePlugin (const juce::File& bundle, juce::PluginDescription& description)
{
    if (! bundle.exists())
        return juce::Result::fail ("no such plug-in: " + bundle.getFullPathName());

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

    juce::VST3PluginFormat format;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated: " + bundle.getFullPathName();

    return instance;
}

} // namespace morvane::host
