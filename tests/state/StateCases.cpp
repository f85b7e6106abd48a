/*
 * Builds two tables of restore cases from one good block. Each case pairs a name with a block
 * derived from good by cutting it, overwriting bytes or the length word, appending bytes, or
 * rewriting the XML text and framing it again. The text edits go through StateBlock::edited, which
 * asserts that each pattern is present, so good must keep the exact layout the processor writes,
 * such as "?> <PARAMETERS>" and "<PARAM id=". Because edited frames the text again, every
 * text-edited block has a length word that matches its new text.
 */
#include "StateCases.h"
#include "StateBlock.h"

namespace
{
    using namespace StateBlock;

    // Example: repeated ("<x/>", 3) gives "<x/><x/><x/>".
    juce::String repeated (const char* s, int times)
    {
        juce::MemoryOutputStream out;

        for (int i = 0; i < times; ++i)
            out << s;

        return out.toUTF8();
    }

    /** `good` with its root element renamed (open and close tags). */
    juce::MemoryBlock withRoot (const juce::MemoryBlock& good, const juce::String& root)
    {
        // Open and close tags are replaced in separate edits; the second edit works on the already
        // reframed result.
        return edited (edited (good, "<PARAMETERS>", "<" + root + ">"), "</PARAMETERS>", "</" + root + ">");
    }

    /** `good` with markup added as the root's first children. */
    juce::MemoryBlock withInsideRoot (const juce::MemoryBlock& good, const juce::String& markup)
    {
        return edited (good, "<PARAMETERS>", "<PARAMETERS>" + markup);
    }

    juce::MemoryBlock withFirstChildAttributes (const juce::MemoryBlock& good, const juce::String& attributes)
    {
        return edited (good, "<PARAM id=", "<PARAM " + attributes + " id=");
    }
}

namespace StateCases
{
    std::vector<StateCase> ignored (const juce::MemoryBlock& good)
    {
        std::vector<StateCase> cases;
        // Read once so that the later cases can set length words relative to good's own text
        // length.
        const auto length = lengthWord (good);
        // good holds at least three PARAM children, so a third "/>" exists; the offset is the
        // first byte after it.
        const auto afterThirdChild = offsetAfter (good, "/>", 3);

        // Sizes 0 to 8 run from an empty block through a partial marker to a full header with no
        // text; text() returns empty for all of these except 8, where the text is still empty.
        for (size_t n = 0; n <= 8; ++n)
            cases.push_back ({ "first " + juce::String (n) + " bytes only", cut (good, n) });

        for (size_t i = 0; i < 4; ++i)
            cases.push_back ({ "magic byte " + juce::String (i) + " flipped",
                               withByte (good, i, (uint8_t) ~(uint8_t) good[i]) });

        cases.push_back ({ "magic in lower case", withByte (good, 0, 'v') });

        // Zero, all ones, the top bit alone and good's own length with the top bit set; the last
        // two are negative when the word is read as a signed int.
        for (uint32_t word : { 0u, 0xffffffffu, 0x80000000u, 0x80000000u | length })
            cases.push_back ({ "length word 0x" + juce::String::toHexString ((int) word), withLengthWord (good, word) });

        cases.push_back ({ "cut after the third child", cut (good, afterThirdChild) });
        // afterThirdChild minus the 8 header bytes is exactly the text still present, so the
        // length word agrees and only the missing end of the XML is wrong.
        cases.push_back ({ "cut after the third child, length word fitted",
                           withLengthWord (cut (good, afterThirdChild), (uint32_t) (afterThirdChild - 8)) });
        // All bytes stay, but text() now stops at the same point as the cut above.
        cases.push_back ({ "length word ends after the third child", withLengthWord (good, (uint32_t) (afterThirdChild - 8)) });
        // The block ends just past the second `value="`, inside that attribute's value.
        cases.push_back ({ "cut inside a value", cut (good, offsetAfter (good, "value=\"", 2)) });

        cases.push_back ({ "text that is not XML", frame ("Morvane state") });
        cases.push_back ({ "root never closed", edited (good, "</PARAMETERS>", {}) });
        cases.push_back ({ "stray '<' in a tag", edited (good, "<PARAM id=", "<PARAM < id=") });
        cases.push_back ({ "attribute without a value", edited (good, "<PARAM id=", "<PARAM x id=") });
        cases.push_back ({ "unterminated comment", withInsideRoot (good, "<!-- ") });

        // Near misses of the expected root name, a different name, and a prefixed name.
        for (const auto* root : { "PARAMETER", "PARAMETERS2", "STATE", "JUCEPrivateData", "x:PARAMETERS" })
            cases.push_back ({ juce::String ("root ") + root, withRoot (good, root) });

        // Not well-formed, or beyond what the framework can read safely.
        cases.push_back ({ "attribute repeated", withFirstChildAttributes (good, "value=\"1\"") });
        cases.push_back ({ "id given plainly and as base64", withFirstChildAttributes (good, "base64:id=\"3.bWl4\"") });
        cases.push_back ({ "foreign element with a repeated attribute", withInsideRoot (good, "<x a=\"1\" a=\"2\"/>") });
        // The declaration is dropped by keeping the text after "?>", a document type declaring an
        // entity goes in front, and the root gets an attribute that uses that entity.
        cases.push_back ({ "document type with an entity naming itself",
                           frame ("<!DOCTYPE PARAMETERS [<!ENTITY b \"&.b;\">]>" + text (good).fromFirstOccurrenceOf ("?>", false, false)
                                      .replace ("<PARAMETERS>", "<PARAMETERS x=\"&b;\">")) });
        cases.push_back ({ "processing instruction followed by text", withInsideRoot (good, "<?x?>text") });
        cases.push_back ({ "processing instruction after the declaration", edited (good, "?> <PARAMETERS>", "?><?x?><PARAMETERS>") });
        cases.push_back ({ "document type", frame ("<!DOCTYPE PARAMETERS>" + text (good).fromFirstOccurrenceOf ("?>", false, false)) });
        // A hundred times the depth of the accepted case in restoredAsGood.
        cases.push_back ({ "elements nested 100000 deep", withInsideRoot (good, repeated ("<x>", 100000) + repeated ("</x>", 100000)) });
        // These 2048 are added on top of good's own openings, so the total is above the count the
        // accepted case reaches exactly.
        cases.push_back ({ "more than 2048 markup openings", withInsideRoot (good, repeated ("<x/>", 2048)) });

        // Not UTF-8: the framework's parser would run past the end of a text
        // that ends inside a character.
        const auto withoutZero = cut (good, good.getSize() - 1);
        cases.push_back ({ "ending in the first byte of a character", withLengthWord (appended (withoutZero, "\xc3", 1), length + 1) });
        cases.push_back ({ "ending in a character's first three bytes",
                           withLengthWord (appended (withoutZero, "\xf0\x9f\x8e", 3), length + 3) });
        // The length covers the zero as well, so the zero byte sits inside the text right after
        // the lead byte.
        cases.push_back ({ "ending in a character's first byte, then the zero byte", withLengthWord (appended (withoutZero, "\xe2\0", 2), length + 2) });
        cases.push_back ({ "ending in a character reference", withLengthWord (appended (withoutZero, "&#x", 3), length + 3) });
        cases.push_back ({ "ending in a character reference's digits", withLengthWord (appended (withoutZero, "&#X12aB", 7), length + 7) });
        {
            // 'r' written in two bytes: the framework reads it, and a save would write one byte fewer.
            const auto withTag = withInsideRoot (good, "<xAB/>");
            // The offset points past "<xAB"; minus 2 lands on 'A', so 'A' and 'B' are overwritten
            // by the two-byte sequence and the block keeps its size.
            const auto at = offsetAfter (withTag, "<xAB") - 2;
            cases.push_back ({ "an overlong character in a tag", withByte (withByte (withTag, at, 0xc1), at + 1, 0xb2) });
        }

        cases.push_back ({ "a surrogate", withInsideRoot (good, juce::String::fromUTF8 ("<x a=\"\xed\xa0\x80\"/>")) });
        // Overwrites the first byte of the first attribute value, inside the text.
        cases.push_back ({ "a byte that cannot start a character", withByte (good, offsetAfter (good, "value=\""), 0x80) });

        return cases;
    }

    std::vector<StateCase> restoredAsGood (const juce::MemoryBlock& good)
    {
        std::vector<StateCase> cases;
        const auto length = lengthWord (good);
        // Shared by several cases below: good without its trailing zero byte.
        const auto withoutZero = cut (good, good.getSize() - 1);
        const auto xml = text (good);
        // Drops the declaration and the single space after it, so good must have exactly "?> "
        // there.
        const auto body = xml.fromFirstOccurrenceOf ("?> ", false, false);
        // Counts '<' in good's text; example: if good has 23, the last case adds 2025 "<x/>" to
        // reach 2048 in all.
        const auto markupInGood = xml.retainCharacters ("<").length();

        cases.push_back ({ "as written", good });
        cases.push_back ({ "without the final zero byte", withoutZero });
        // The appended bytes lie past the length word's end, so text() never reaches them.
        cases.push_back ({ "with bytes after the zero byte", appended (good, "\x01<x>\xff", 5) });
        // text() bounds the read by the bytes present, so this word reaches the end of the block.
        cases.push_back ({ "length word beyond the bytes present", withLengthWord (good, 0x7fffffffu) });
        // The one extra byte counted is the trailing zero.
        cases.push_back ({ "length word counting the zero byte", withLengthWord (good, length + 1) });
        cases.push_back ({ "character references in foreign content", withInsideRoot (good, "<x a=\"&#x41;&#66;&amp;\"/>") });
        cases.push_back ({ "UTF-8 in foreign content", withInsideRoot (good, juce::String::fromUTF8 ("<x a=\"\xc3\xa9\xe2\x82\xac\"/>")) });
        // The framework's parser takes "</" as the end of the open element.
        cases.push_back ({ "cut inside the root's close tag", cut (good, offsetAfter (good, "</PARAM")) });
        cases.push_back ({ "root in lower case", withRoot (good, "parameters") });
        cases.push_back ({ "root in mixed case", withRoot (good, "Parameters") });
        cases.push_back ({ "no XML declaration", frame (body) });
        // Space, carriage return, newline and tab before the declaration.
        cases.push_back ({ "white space before the declaration", frame (" \r\n\t" + xml) });
        // Newlines before each child and around the root's close tag.
        cases.push_back ({ "indented over several lines", frame (xml.replace ("<PARAM ", "\n  <PARAM ").replace ("</PARAMETERS>", "\n</PARAMETERS>\n")) });
        // The commented-out PARAM would change mix if it were read; restoring as good shows it is
        // not.
        cases.push_back ({ "a comment", withInsideRoot (good, "<!-- <PARAM id=\"mix\" value=\"0\"/> -->") });
        cases.push_back ({ "elements nested 1000 deep", withInsideRoot (good, repeated ("<x>", 1000) + repeated ("</x>", 1000)) });
        cases.push_back ({ "2048 markup openings", withInsideRoot (good, repeated ("<x/>", 2048 - markupInGood)) });

        return cases;
    }
}
