// The embedded DM Sans fonts: that they are the release we ship under the OFL,
// and that the label font can draw every text a value label shows.

#include "resources/EmbeddedTypeface.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // Combines numBytes bytes, most significant first, into one value; for example the bytes 0x03
    // 0xE8 give 1000. Casting each char to uint8 keeps a negative char from sign-extending over
    // the bits already shifted in. Only 2 and 4 bytes are read here, so the result fits in 32
    // bits.
    juce::uint32 readBigEndian (const char* p, int numBytes)
    {
        juce::uint32 v = 0;

        for (int i = 0; i < numBytes; ++i)
            v = (v << 8) | (juce::uint8) p[i];

        return v;
    }

    struct TableDirectory
    {
        // Keyed by the four-character tag from each directory record; a repeated tag overwrites
        // the earlier entry.
        std::map<juce::String, std::pair<juce::uint32, juce::uint32>> tables;   // tag -> offset, length

        // Returns nullptr when the tag is absent or the table is shorter than minLength, so a
        // caller that asserts non-null may read any field that ends within minLength bytes.
        const char* find (const char* data, const char* tag, juce::uint32 minLength) const
        {
            const auto it = tables.find (tag);
            return it != tables.end() && it->second.second >= minLength ? data + it->second.first : nullptr;
        }
    };

    TableDirectory readTables (const char* data, int size)
    {
        TableDirectory dir;

        if (size < 12)
            return dir;

        // The sfnt header is 12 bytes with numTables as two bytes at offset 4; each 16-byte record
        // after it holds the table's offset at byte 8 and its length at byte 12.
        const auto numTables = (int) readBigEndian (data + 4, 2);

        // Records are read only while a whole 16-byte record still fits in the file, so a
        // numTables larger than the data stops the loop instead of reading past the end.
        for (int i = 0; i < numTables && 12 + 16 * (i + 1) <= size; ++i)
        {
            const auto* record = data + 12 + 16 * i;
            const auto offset = readBigEndian (record + 8, 4);
            const auto length = readBigEndian (record + 12, 4);

            // Widened to 64 bits so offset plus length cannot wrap around; a table reaching past
            // the end is left out of the map.
            if ((juce::uint64) offset + length <= (juce::uint64) size)
                dir.tables[juce::String (record, 4)] = { offset, length };
        }

        return dir;
    }

    struct FontFile
    {
        const char* name;
        const char* data;
        int size;
        const char* style;
        int weightClass;
    };

    const FontFile fonts[] = {
        { "DMSansRegular_ttf", BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize, "Regular", 400 },
        { "DMSansBold_ttf",    BinaryData::DMSansBold_ttf,    BinaryData::DMSansBold_ttfSize,    "Bold",    700 },
    };

    // Every text a value label can show: the note divisions of "speed" and
    // "refresh", and numbers like "-12.50 dB" or "100.00 %".
    const char* const labelTexts[] = {
        "1/64 T", "1/64", "1/64 D", "1/32 T", "1/32", "1/32 D", "1/16 T", "1/16", "1/16 D", "1/8 T",
        "1/8", "1/8 D", "1/4 T", "1/4", "1/4 D", "1/2 T", "1/2", "1/2 D", "1 BAR", "2 BARS",
        "0123456789", "-", ".", " %", " dB", "-100.00 dB", "-0.01 %",
    };

    // A character no Latin font carries: the typeface hands back its missing-glyph shape.
    constexpr juce::juce_wchar surelyMissing = 0x4e00;

    // Shapes the single character and takes the outline of its first glyph; if shaping yields no
    // glyphs the path stays empty, which callers treat like a blank glyph.
    juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

        juce::Path path;

        if (! glyphs.isEmpty())
            typeface.getOutlineForGlyph (glyphs.getFirst(), path);

        return path;
    }

    // The character's horizontal advance, measured as the width of a one-character string.
    float advanceOf (juce::Typeface& typeface, juce::juce_wchar c)
    {
        return typeface.getStringWidth (juce::String::charToString (c));
    }
}

//==============================================================================
TEST (EmbeddedFonts, AreDMSans4004WithSixteenTablesAndFreeEmbedding)
{
    const char* const expectedTables[] = { "GDEF", "GPOS", "GSUB", "OS/2", "STAT", "cmap", "gasp", "glyf",
                                           "head", "hhea", "hmtx", "loca", "maxp", "name", "post", "prep" };

    for (const auto& font : fonts)
    {
        SCOPED_TRACE (font.name);
        ASSERT_GT (font.size, 12);
        EXPECT_EQ (readBigEndian (font.data, 4), 0x00010000u) << "TrueType outlines";

        const auto dir = readTables (font.data, font.size);
        // The header's own count is checked as well as the map size, because readTables drops
        // out-of-range and repeated entries; together they show sixteen distinct tables all lying
        // inside the file.
        EXPECT_EQ (readBigEndian (font.data + 4, 2), 16u);
        ASSERT_EQ (dir.tables.size(), 16u);

        for (auto* tag : expectedTables)
            EXPECT_EQ (dir.tables.count (tag), 1u) << tag;

        // head: fontRevision 4.004 in 16.16 fixed point, 1000 units per em
        const auto* head = dir.find (font.data, "head", 54);
        ASSERT_NE (head, nullptr);
        // fontRevision is the 32-bit value at offset 4 of head; dividing by 65536 turns the 16.16
        // value into a decimal, and the tolerance allows for 4.004 having no exact binary
        // fraction. unitsPerEm is the two bytes at offset 18.
        EXPECT_NEAR ((double) readBigEndian (head + 4, 4) / 65536.0, 4.004, 0.0005);
        EXPECT_EQ (readBigEndian (head + 18, 2), 1000u);

        const auto* maxp = dir.find (font.data, "maxp", 6);
        ASSERT_NE (maxp, nullptr);
        // maxp keeps numGlyphs as two bytes at offset 4, which is why at least 6 bytes are
        // required.
        EXPECT_EQ (readBigEndian (maxp + 4, 2), 486u);

        // OS/2: weight class, and embedding type 0 (installable)
        const auto* os2 = dir.find (font.data, "OS/2", 10);
        ASSERT_NE (os2, nullptr);
        // usWeightClass sits at offset 4 of OS/2 and fsType at offset 8, so 10 bytes cover both
        // reads.
        EXPECT_EQ ((int) readBigEndian (os2 + 4, 2), font.weightClass);
        EXPECT_EQ (readBigEndian (os2 + 8, 2), 0u);

        // Loading the same bytes through JUCE shows the platform accepts the data and that its
        // family and style names match the table entry.
        auto typeface = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "DM Sans");
        EXPECT_EQ (typeface->getStyle(), font.style);
    }
}

TEST (EmbeddedFonts, RegularTypefaceHasAGlyphForEveryLabelText)
{
    auto typeface = createDMSansRegularTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "DM Sans");
    EXPECT_EQ (typeface->getStyle(), "Regular");

    // Reference outline for a character the font lacks, to tell a real glyph from the fallback
    // shape.
    const auto missingGlyph = outlineOf (*typeface, surelyMissing);

    // the check below can only be trusted if it spots a character that isn't there
    ASSERT_FALSE (missingGlyph.isEmpty());

    for (auto* text : labelTexts)
    {
        SCOPED_TRACE (juce::String ("\"") + text + "\"");

        // Iterating a juce::String yields one Unicode character per step, so each character of
        // each label text is checked on its own.
        for (auto c : juce::String (text))
        {
            SCOPED_TRACE (juce::String ("character '") + juce::String::charToString (c) + "'");
            const auto outline = outlineOf (*typeface, c);
            EXPECT_GT (advanceOf (*typeface, c), 0.0f);

            // A space must advance the pen yet draw nothing; every other character needs a
            // non-empty outline that differs from the missing-glyph shape.
            if (c == ' ')
                EXPECT_TRUE (outline.isEmpty());
            else
                EXPECT_TRUE (! outline.isEmpty() && outline != missingGlyph);
        }
    }
}
