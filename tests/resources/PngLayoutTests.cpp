// The pictures' PNG structure, read straight from the embedded bytes.

#include "BinaryData.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // One PNG chunk: its four-letter type, a copy of its data bytes, and whether the stored CRC
    // agrees with one computed over type and data.
    struct Chunk
    {
        juce::String type;
        juce::MemoryBlock data;
        bool crcMatches = false;
    };

    // PNG stores every length and integer field most significant byte first.
    juce::uint32 readBigEndian (const juce::uint8* p)
    {
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
    }

    // Bitwise CRC-32 as PNG defines it: the register starts at all ones, each byte is folded in
    // low bit first with the reflected polynomial 0xedb88320, and the result is inverted at the
    // end.
    juce::uint32 pngCrc (const juce::uint8* data, size_t size)
    {
        juce::uint32 crc = 0xffffffffu;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];

            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) != 0 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
        }

        return crc ^ 0xffffffffu;
    }

    /** Splits a PNG into its chunks; stops at the first one that runs past the end. */
    std::vector<Chunk> readChunks (const char* data, int size)
    {
        std::vector<Chunk> chunks;
        auto* bytes = reinterpret_cast<const juce::uint8*> (data);
        // Starts after the 8-byte signature, which the caller checks separately.
        size_t pos = 8;

        // Each chunk has 12 bytes besides its data (length, type and CRC, four bytes each); fewer
        // than 12 bytes left ends the scan and leaves those bytes uncounted.
        while (pos + 12 <= (size_t) size)
        {
            const auto length = readBigEndian (bytes + pos);

            if (pos + 12 + length > (size_t) size)
                break;

            Chunk c;
            c.type = juce::String (reinterpret_cast<const char*> (bytes + pos + 4), 4);
            c.data = juce::MemoryBlock (bytes + pos + 8, length);
            // The CRC covers type and data, length + 4 bytes starting at the type, and is stored
            // right after the data.
            c.crcMatches = pngCrc (bytes + pos + 4, length + 4) == readBigEndian (bytes + pos + 8 + length);
            chunks.push_back (std::move (c));
            pos += 12 + length;
        }

        return chunks;
    }

    struct Picture
    {
        const char* name;
        const char* data;
        int size;
    };

    const Picture allPictures[] = {
        { "Morvane_Skin_On_png",  BinaryData::Morvane_Skin_On_png,  BinaryData::Morvane_Skin_On_pngSize },
        { "Morvane_Skin_Off_png", BinaryData::Morvane_Skin_Off_png, BinaryData::Morvane_Skin_Off_pngSize },
        { "Morvane_Mockup_png",   BinaryData::Morvane_Mockup_png,   BinaryData::Morvane_Mockup_pngSize },
    };
}

TEST (PngLayout, HeaderDensityXmpOneImageChunkAndEnd)
{
    for (const auto& picture : allPictures)
    {
        SCOPED_TRACE (picture.name);

        const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        ASSERT_GT (picture.size, 8);
        ASSERT_EQ (std::memcmp (picture.data, signature, 8), 0);

        const auto chunks = readChunks (picture.data, picture.size);

        juce::StringArray types;
        // Starts at 8 for the signature and adds 12 plus the data size per chunk, so it equals the
        // file size only if the scan used every byte; a truncated chunk or bytes after IEND make
        // it fall short.
        size_t total = 8;

        for (const auto& c : chunks)
        {
            types.add (c.type);
            EXPECT_TRUE (c.crcMatches) << c.type;
            total += 12 + c.data.getSize();
        }

        // Asserting the exact order makes the fixed indices below valid: 0 is IHDR, 1 pHYs, 2 iTXt
        // and 4 IEND.
        ASSERT_EQ (types.joinIntoString (" "), "IHDR pHYs iTXt IDAT IEND");
        EXPECT_EQ (total, (size_t) picture.size) << "bytes after IEND";

        // 3200 x 2000, 8 bits, RGBA, deflate, adaptive filters, not interlaced
        const auto& header = chunks[0].data;
        // IHDR is 13 bytes: width and height as four bytes each, then one byte each for bit depth,
        // colour type (6 is RGBA), compression, filter and interlace method.
        ASSERT_EQ (header.getSize(), 13u);
        auto* h = static_cast<const juce::uint8*> (header.getData());
        EXPECT_EQ (readBigEndian (h), 3200u);
        EXPECT_EQ (readBigEndian (h + 4), 2000u);
        EXPECT_EQ ((int) h[8], 8);
        EXPECT_EQ ((int) h[9], 6);
        EXPECT_EQ ((int) h[10], 0);
        EXPECT_EQ ((int) h[11], 0);
        EXPECT_EQ ((int) h[12], 0);

        // 3780 pixels per metre on both axes
        const auto& physical = chunks[1].data;
        // pHYs holds pixels per unit on x and y, four bytes each, then a unit byte where 1 means
        // metre; 3780 per metre is about 96 per inch (3780 × 0.0254 ≈ 96.01).
        ASSERT_EQ (physical.getSize(), 9u);
        auto* p = static_cast<const juce::uint8*> (physical.getData());
        EXPECT_EQ (readBigEndian (p), 3780u);
        EXPECT_EQ (readBigEndian (p + 4), 3780u);
        EXPECT_EQ ((int) p[8], 1);

        // iTXt: keyword, uncompressed, empty language and translated keyword, then the packet
        const auto& text = chunks[2].data;
        const juce::String keyword ("XML:com.adobe.xmp");
        // Five zero bytes follow the keyword: its terminator, the compression flag, the
        // compression method, and the terminators of the empty language tag and translated
        // keyword. With the 17-character keyword the packet starts at byte 22.
        const auto prefixSize = (size_t) keyword.length() + 5;
        ASSERT_GT (text.getSize(), prefixSize);
        auto* t = static_cast<const char*> (text.getData());
        EXPECT_EQ (juce::String (t, (size_t) keyword.length()), keyword);

        for (size_t i = (size_t) keyword.length(); i < prefixSize; ++i)
            EXPECT_EQ (t[i], 0) << "byte " << i << " of iTXt";

        // The length is passed explicitly, so the packet is decoded as UTF-8 up to the chunk's end
        // rather than to a terminator.
        const auto packet = juce::String::fromUTF8 (t + prefixSize, (int) (text.getSize() - prefixSize));
        EXPECT_TRUE (packet.startsWith ("<?xpacket begin="));
        EXPECT_TRUE (packet.contains ("<x:xmpmeta"));
        // trimEnd lets whitespace follow the closing processing instruction.
        EXPECT_TRUE (packet.trimEnd().endsWith ("<?xpacket end=\"r\"?>"));

        // IEND carries no data.
        EXPECT_TRUE (chunks[4].data.isEmpty());
    }
}
