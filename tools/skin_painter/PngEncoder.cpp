/*
 * Encodes an opaque image as an 8-bit RGBA PNG held in memory. filterRows converts each row to
 * RGBA bytes, chooses a filter per row and reports whether every pixel is opaque. encode returns
 * an empty block for anything else. Otherwise it writes the signature and the IHDR, pHYs, iTXt
 * (holding the XMP packet), one IDAT and IEND chunks, each framed by writeChunk with a length and
 * a CRC. The output depends only on the pixels, the packet text and the zlib build.
 */
#include "PngEncoder.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace
{
    void writeBigEndian (juce::MemoryOutputStream& out, juce::uint32 value)
    {
        // The stream takes an int; the cast keeps the same 32 bits.
        out.writeIntBigEndian ((int) value);
    }

    // Returns whichever neighbour is nearest to a + b - c, with ties going to a and then b. For a
    // = 10, b = 20, c = 15: p = 15, and c is returned with distance 0.
    int paeth (int a, int b, int c)
    {
        const auto p = a + b - c;
        const auto pa = std::abs (p - a);
        const auto pb = std::abs (p - b);
        const auto pc = std::abs (p - c);

        if (pa <= pb && pa <= pc)
            return a;

        return pb <= pc ? b : c;
    }
}

//==============================================================================
juce::uint32 PngEncoder::crc32 (const void* data, size_t numBytes, juce::uint32 crc)
{
    // The lookup table is built once, on the first call.
    static const auto table = []
    {
        std::array<juce::uint32, 256> t {};

        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;

            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

            t[n] = c;
        }

        return t;
    }();

    // The value is inverted on entry and exit, so passing an earlier result as crc continues it
    // over more bytes.
    auto c = crc ^ 0xffffffffu;
    auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes; ++i)
        c = table[(c ^ bytes[i]) & 0xff] ^ (c >> 8);

    return c ^ 0xffffffffu;
}

void PngEncoder::writeChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t numBytes)
{
    // The length counts only the data. The CRC covers the type and the data, which is why the two
    // are joined in one block.
    writeBigEndian (out, (juce::uint32) numBytes);

    juce::MemoryBlock typeAndData (type, 4);
    typeAndData.append (data, numBytes);

    out.write (typeAndData.getData(), typeAndData.getSize());
    writeBigEndian (out, crc32 (typeAndData.getData(), typeAndData.getSize()));
}

//==============================================================================
// Per row, the filter with the smallest sum of absolute residuals: the usual
// heuristic, and it only looks at the pixels, so the choice is reproducible.
juce::MemoryBlock PngEncoder::filterRows (const juce::Image& image, bool& allOpaque)
{
    const auto width = image.getWidth();
    const auto height = image.getHeight();
    const auto rowBytes = (size_t) width * 4;

    // previous starts zeroed, so the first row's up and upper-left predictions are 0.
    juce::HeapBlock<juce::uint8> previous (rowBytes, true), current (rowBytes);
    std::array<juce::HeapBlock<juce::uint8>, 5> candidates;

    for (auto& c : candidates)
        c.malloc (rowBytes);

    // Each row takes one filter-type byte followed by its filtered bytes.
    juce::MemoryBlock filtered ((rowBytes + 1) * (size_t) height);
    auto* out = static_cast<juce::uint8*> (filtered.getData());
    allOpaque = true;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            auto* p = current.get() + 4 * x;
            p[0] = colour.getRed();
            p[1] = colour.getGreen();
            p[2] = colour.getBlue();
            p[3] = colour.getAlpha();
            allOpaque = allOpaque && p[3] == 255;
        }

        std::array<juce::uint64, 5> costs {};

        for (size_t i = 0; i < rowBytes; ++i)
        {
            const int raw = current[i];
            // The left neighbour is the same channel of the previous pixel, 4 bytes back; the
            // first pixel uses 0.
            const int left = i >= 4 ? current[i - 4] : 0;
            const int up = previous[i];
            const int upLeft = i >= 4 ? previous[i - 4] : 0;

            // The predictions follow the PNG filter types in order: none, sub, up, average and
            // Paeth. The index written out is the type number.
            const std::array<int, 5> predictions { 0, left, up, (left + up) / 2, paeth (left, up, upLeft) };

            for (size_t f = 0; f < 5; ++f)
            {
                const auto residual = (juce::uint8) (raw - predictions[f]);
                candidates[f][i] = residual;
                // The residual wraps modulo 256, and its cost is the magnitude read as a signed
                // byte, so 255 costs 1, not 255.
                costs[f] += (juce::uint64) std::abs ((int) (juce::int8) residual);
            }
        }

        size_t best = 0;

        // The strict comparison keeps the lower filter number on a tie.
        for (size_t f = 1; f < 5; ++f)
            if (costs[f] < costs[best])
                best = f;

        *out++ = (juce::uint8) best;
        std::memcpy (out, candidates[best].get(), rowBytes);
        out += rowBytes;

        // previous now holds this row's raw bytes, which the next row predicts from. The old
        // buffer is reused and overwritten.
        std::swap (previous, current);
    }

    return filtered;
}

juce::MemoryBlock PngEncoder::encode (const juce::Image& image, const juce::String& xmpPacket)
{
    bool allOpaque = false;
    const auto filtered = filterRows (image, allOpaque);

    // A picture with any pixel that isn't fully opaque gives an empty block rather than a PNG.
    if (! allOpaque)
        return {};

    juce::MemoryOutputStream png;
    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    png.write (signature, sizeof (signature));

    {
        juce::MemoryOutputStream header;
        writeBigEndian (header, (juce::uint32) image.getWidth());
        writeBigEndian (header, (juce::uint32) image.getHeight());
        header.writeByte (8);    // bit depth
        header.writeByte (6);    // colour type: RGBA
        header.writeByte (0);    // deflate
        header.writeByte (0);    // adaptive filtering
        header.writeByte (0);    // not interlaced
        writeChunk (png, "IHDR", header.getData(), header.getDataSize());
    }

    {
        juce::MemoryOutputStream physical;
        writeBigEndian (physical, pixelsPerMetre);
        writeBigEndian (physical, pixelsPerMetre);
        physical.writeByte (1);  // unit: metre
        writeChunk (png, "pHYs", physical.getData(), physical.getDataSize());
    }

    {
        juce::MemoryOutputStream text;
        text << "XML:com.adobe.xmp";
        text.writeByte (0);      // end of keyword
        text.writeByte (0);      // not compressed
        text.writeByte (0);      // compression method
        text.writeByte (0);      // empty language tag
        text.writeByte (0);      // empty translated keyword
        const auto utf8 = xmpPacket.toUTF8();
        // sizeInBytes includes the terminating null, which the chunk must not contain.
        text.write (utf8.getAddress(), utf8.sizeInBytes() - 1);
        writeChunk (png, "iTXt", text.getData(), text.getDataSize());
    }

    {
        // windowBits 0 means zlib's default: a zlib stream, as PNG wants. The
        // bytes depend on the zlib build, so the pictures are made and checked
        // against the system's zlib (Debian's; JUCE doesn't bundle its own there).
        juce::MemoryOutputStream compressed;

        {
            juce::GZIPCompressorOutputStream deflater (compressed, 9, 0);
            deflater.write (filtered.getData(), filtered.getSize());
            // Closing this block destroys the deflater, so the compressed stream is finished
            // before its bytes go into IDAT.
            deflater.flush();
        }

        writeChunk (png, "IDAT", compressed.getData(), compressed.getDataSize());
    }

    writeChunk (png, "IEND", nullptr, 0);
    return png.getMemoryBlock();
}

juce::String PngEncoder::makeXmpPacket (const juce::String& title)
{
    // Only the title varies between calls; the rest of the packet is fixed text, so one title
    // always gives the same packet.
    const juce::String byteOrderMark (juce::CharPointer_UTF8 ("\xef\xbb\xbf"));

    return "<?xpacket begin=\"" + byteOrderMark + "\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"\n"
           "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">\n"
           "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + title + "</rdf:li></rdf:Alt></dc:title>\n"
           "   <dc:creator><rdf:Seq><rdf:li>Quillbrook</rdf:li></rdf:Seq></dc:creator>\n"
           "   <xmp:CreatorTool>morvane_skin_painter</xmp:CreatorTool>\n"
           "   <tiff:XResolution>96/1</tiff:XResolution>\n"
           "   <tiff:YResolution>96/1</tiff:YResolution>\n"
           "   <tiff:ResolutionUnit>2</tiff:ResolutionUnit>\n"
           "  </rdf:Description>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"r\"?>";
}
