/*
 * Unwraps a host's VST3 state in two layers: JUCE's binary XML holding the host document, then the
 * base64 IComponent bytes, whose leading block must be a PARAMETERS document and whose tail may
 * hold the wrapper's value tree with its Bypass property. problems checks a decoded state against
 * the processor's ranges; differencesFrom compares two states id by id.
 */
#include "tools/validate/SavedState.h"

#include <cstring>
#include <limits>
#include <set>

namespace morvane::validate
{

namespace
{
    // Marker ending the plug-in's bytes when the wrapper appended its tree; its length excludes
    // the string's terminating null.
    constexpr char privateDataMagic[] = "JUCEPrivateData";
    constexpr size_t magicLength = sizeof (privateDataMagic) - 1;
}

std::optional<SavedState> SavedState::decode (const juce::MemoryBlock& hostState, juce::String& error)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (head == nullptr)
    {
        error = "the host's state is not JUCE's XML block";
        return std::nullopt;
    }

    auto* component = head->getChildByName ("IComponent");

    if (component == nullptr)
    {
        error = "the host's state has no IComponent element:\n" + head->toString().substring (0, 400);
        return std::nullopt;
    }

    juce::MemoryBlock bytes;

    if (! bytes.fromBase64Encoding (component->getAllSubText().trim()))
    {
        error = "the IComponent element is not base64";
        return std::nullopt;
    }

    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    SavedState state;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);

    if (xml == nullptr || ! xml->hasTagName ("PARAMETERS"))
    {
        error = "the plug-in's block does not hold a PARAMETERS document (" + juce::String ((int) size) + " bytes: "
              + juce::String::toHexString (data, (int) juce::jmin ((size_t) 48, size)) + ")";
        return std::nullopt;
    }

    // A PARAM without a value attribute is kept as NaN, which problemWith reports as not finite,
    // so its id still counts as listed.
    for (auto* child : xml->getChildIterator())
        if (child->hasTagName ("PARAM"))
            state.values.emplace (child->getStringAttribute ("id"),
                                  child->hasAttribute ("value") ? child->getDoubleAttribute ("value")
                                                                : std::numeric_limits<double>::quiet_NaN());

    // Reading back from the end: the 15-byte marker, an 8-byte little-endian length, then the
    // tree; a 100-byte tree in a 400-byte block starts at 400 - 15 - 8 - 100 = 277.
    if (size >= magicLength + sizeof (juce::int64) && std::memcmp (data + size - magicLength, privateDataMagic, magicLength) == 0)
    {
        const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (data + size - magicLength - sizeof (juce::int64));

        // A zero or oversized length leaves bypass unset, which problems then reports.
        if (privateSize > 0 && privateSize <= size - magicLength - sizeof (juce::int64))
        {
            const auto tree = juce::ValueTree::readFromData (data + size - magicLength - sizeof (juce::int64) - privateSize, privateSize);

            if (tree.hasProperty ("Bypass"))
                state.bypass = (bool) tree.getProperty ("Bypass");
        }
    }

    return state;
}

juce::String SavedState::problems (const ParameterRanges& ranges) const
{
    juce::StringArray found;

    for (const auto& p : ranges.all())
    {
        // equal_range yields every entry for the id, so a missing id counts 0 and a repeated one 2
        // or more.
        const auto [first, last] = values.equal_range (p.id);
        const auto count = std::distance (first, last);

        if (count != 1)
            found.add (p.id + " is listed " + juce::String ((int) count) + " times");
        else if (const auto problem = ParameterRanges::problemWith (p, first->second); problem.isNotEmpty())
            found.add (p.id + " = " + juce::String (first->second, 6) + ": " + problem);
    }

    for (const auto& [id, value] : values)
        if (ranges.find (id) == nullptr)
            found.add ("unknown parameter \"" + id + "\"");

    if (! bypass.has_value())
        found.add ("no bypass flag in the wrapper's data");

    return found.joinIntoString ("; ");
}

juce::String SavedState::differencesFrom (const SavedState& other) const
{
    juce::StringArray found;

    // Nine decimal places per value, in stored order, so values that agree to nine places compare
    // as equal.
    auto describe = [] (const std::multimap<juce::String, double>& m, const juce::String& id)
    {
        juce::StringArray texts;

        for (auto [it, end] = m.equal_range (id); it != end; ++it)
            texts.add (juce::String (it->second, 9));

        return texts.isEmpty() ? juce::String ("missing") : texts.joinIntoString (", ");
    };

    // The union of ids, so one listed on only one side shows as missing there.
    std::set<juce::String> ids;

    for (const auto& entry : values)        ids.insert (entry.first);
    for (const auto& entry : other.values)  ids.insert (entry.first);

    for (const auto& id : ids)
    {
        const auto mine = describe (values, id), theirs = describe (other.values, id);

        if (mine != theirs)
            found.add (id + ": " + mine + " here, " + theirs + " there");
    }

    // Comparing the optionals, an absent flag against a present one also differs.
    if (bypass != other.bypass)
        found.add ("bypass differs");

    return found.joinIntoString ("; ");
}

} // namespace morvane::validate
