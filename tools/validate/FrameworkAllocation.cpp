#include "tools/validate/FrameworkAllocation.h"

#include "tools/validate/SymbolTable.h"

namespace morvane::validate
{

namespace
{
    // The wrapper's functions the channel map may be copied in, depending on inlining.
    const char* const channelMapCopiers[] {
        "juce::ChannelMapping::ChannelMapping(",
        "juce::DynamicChannelMapping::DynamicChannelMapping(",
        "juce::ClientBufferMapperData<float>::setUpInputChannels(",
        "juce::ClientBufferMapperData<float>::getMappedBuffer(",
        "juce::ClientRemappedBuffer<float>::ClientRemappedBuffer(",
        "void juce::JuceVST3Component::processAudio<float>(",
    };

    // Posting a message, from the updater down to the queue's storage.
    const char* const messagePosting[] {
        "juce::AsyncUpdater::", "juce::MessageManager::", "juce::InternalMessageQueue::",
        "juce::ReferenceCountedArray<", "juce::ArrayBase<", "juce::HeapBlock<",
        "void juce::ArrayBase<", "void juce::ReferenceCountedArray<",
    };

    // Who may ask for the post: an attachment, or the notification that called it inlined.
    const char* const parameterNotifiers[] {
        "juce::ParameterAttachment::parameterValueChanged(",
        "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(",
    };

    // The standard library's and the allocator's frames, passed over.
    const char* const libraryPrefixes[] { "std::", "void std::", "__gnu_cxx::", "operator new", "realloc", "malloc" };

    template <typename Prefixes>
    bool startsWithAny (const juce::String& name, const Prefixes& prefixes)
    {
        return std::any_of (std::begin (prefixes), std::end (prefixes), [&] (const char* p) { return name.startsWith (p); });
    }
}

FrameworkAllocation::Kind FrameworkAllocation::classify (const HeapTally& tally, int index, int numChannels)
{
    if (! juce::isPositiveAndBelow (index, tally.numRecorded()))
        return Kind::none;

    const auto& frames = tally.frames[(size_t) index];

    // The loader's frames lie between the allocator's (and a sanitizer's) and the bundle's.
    for (int f = 1; f < tally.numFrames[(size_t) index]; ++f)
    {
        const auto module = SymbolTable::moduleOf (frames[(size_t) f]);

        if (module.contains (".vst3/"))
            break;

        if (module.contains ("/ld-linux") && SymbolTable::functionOf (frames[(size_t) f]) == "__tls_get_addr")
            return Kind::threadStorage;
    }

    // The bundle's frames, innermost first, without the library's.
    juce::StringArray names;

    for (int f = 1; f < tally.numFrames[(size_t) index]; ++f)
        if (SymbolTable::moduleOf (frames[(size_t) f]).contains (".vst3/"))
            if (const auto name = SymbolTable::functionOf (frames[(size_t) f]); ! startsWithAny (name, libraryPrefixes))
                names.add (name);

    if (names.isEmpty())
        return Kind::none;

    if (tally.sizes[(size_t) index] == (size_t) numChannels * sizeof (int) && startsWithAny (names[0], channelMapCopiers))
        return Kind::channelMapCopy;

    int f = 0;
    bool triggered = false;

    for (; f < names.size() && startsWithAny (names[f], messagePosting); ++f)
        triggered = triggered || names[f].startsWith ("juce::AsyncUpdater::triggerAsyncUpdate(");

    if (triggered && f < names.size() && startsWithAny (names[f], parameterNotifiers))
        return Kind::attachmentMessage;

    return Kind::none;
}

juce::String FrameworkAllocation::describe (const HeapTally& tally, int index)
{
    if (! juce::isPositiveAndBelow (index, tally.numRecorded()))
        return {};

    juce::String text;

    // Frame 0 is the hook itself.
    for (int f = 1; f < tally.numFrames[(size_t) index]; ++f)
        text << "      " << SymbolTable::nameOf (tally.frames[(size_t) index][(size_t) f]) << "\n";

    return text;
}

} // namespace morvane::validate
