#include "processor/SavedStateChecks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    /** Whether the text is UTF-8 as RFC 3629 defines it: no sequence cut short,
        overlong, beyond U+10FFFF or a surrogate. The framework reads more than
        that, but counts the bytes of what it read wrongly when it writes it again. */
    bool isUTF8 (const char* text, const char* end)
    {
        for (auto* s = reinterpret_cast<const uint8_t*> (text); s != reinterpret_cast<const uint8_t*> (end);)
        {
            const auto lead = *s++;

            if (lead < 0x80)
                continue;

            const int length = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
            const uint8_t low  = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
            const uint8_t high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;

            if (length == 0 || reinterpret_cast<const uint8_t*> (end) - s < length || *s < low || *s > high)
                return false;

            for (int i = 1; i < length; ++i)
                if ((s[i] & 0xc0) != 0x80)
                    return false;

            s += length;
        }

        return true;
    }
}

//==============================================================================
bool isSafeToParse (const char* text, int length)
{
    const auto* end = std::find (text, text + length, '\0'); // where the framework's string ends

    const auto find = [end] (const char* from, const char* what)
    {
        return std::search (from, end, what, what + std::strlen (what));
    };

    // Each element needs a '<'; ours hold a dozen.
    constexpr std::ptrdiff_t maxMarkupOpenings = 2048;

    if (! isUTF8 (text, end)
        || find (text, "<!DOCTYPE") != end
        || std::count (text, end, '<') > maxMarkupOpenings)
        return false;

    // A hexadecimal character reference that the end of the text cuts short:
    // the parser reads its digits up to the end, then steps past it.
    auto* afterAmpersand = end;

    while (afterAmpersand != text && afterAmpersand[-1] != '&')
        --afterAmpersand;

    if (afterAmpersand != text && end - afterAmpersand >= 2 && afterAmpersand[0] == '#'
        && (afterAmpersand[1] == 'x' || afterAmpersand[1] == 'X')
        && std::all_of (afterAmpersand + 2, end, [] (char c) { return juce::CharacterFunctions::getHexDigitValue ((uint8_t) c) >= 0; }))
        return false;

    // The one processing instruction allowed: the declaration at the start.
    auto* afterDeclaration = std::find_if (text, end, [] (char c) { return c != ' ' && (c < 9 || c > 13); });

    if (find (afterDeclaration, "<?xml") == afterDeclaration)
    {
        const auto* close = find (afterDeclaration, "?>");
        afterDeclaration = close == end ? end : close + 2;
    }

    return find (afterDeclaration, "<?") == end;
}

bool repeatsAProperty (const juce::ValueTree& tree)
{
    std::vector<const void*> names; // pooled: equal names share their text

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).getCharPointer().getAddress());

    std::sort (names.begin(), names.end());

    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;

    for (const auto& child : tree)
        if (repeatsAProperty (child))
            return true;

    return false;
}
