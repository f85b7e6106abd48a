#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/**
    Writes an opaque image as a PNG with a fixed chunk layout: IHDR (8-bit RGBA,
    not interlaced), pHYs, one iTXt chunk holding an XMP packet, a single IDAT
    and IEND.

    JUCE's own PNG writer splits the data over several IDAT chunks and can't add
    pHYs or iTXt, so the file is put together here. Nothing in it depends on the
    time or the machine, so the same image always gives the same bytes.
*/
class PngEncoder
{
public:
    /** Pixel density written to pHYs (96 dpi). */
    static constexpr juce::uint32 pixelsPerMetre = 3780;

    /** Encodes the image; returns an empty block if any pixel isn't opaque. */
    static juce::MemoryBlock encode (const juce::Image& image, const juce::String& xmpPacket);

    /** An XMP packet that names the picture and the program that drew it. */
    static juce::String makeXmpPacket (const juce::String& title);

    /** The CRC-32 used by PNG chunks (ISO 3309, reflected, 0xEDB88320). */
    static juce::uint32 crc32 (const void* data, size_t numBytes, juce::uint32 crc = 0);

private:
    static juce::MemoryBlock filterRows (const juce::Image& image, bool& allOpaque);
    static void writeChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t numBytes);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PngEncoder)
};
