/*
 * Builds and edits framed state blocks for tests. frame writes a four-byte marker, a length word,
 * the UTF-8 text and a zero byte, and text reads the text back, bounded by both the length word
 * and the block's size. The editing functions each work on a copy and leave their input unchanged,
 * so one good block can feed many cases.
 */
#include "StateBlock.h"

#include <string_view>

namespace StateBlock
{
    juce::MemoryBlock frame (const juce::String& xmlText)
    {
        juce::MemoryOutputStream out;
        // writeInt writes little-endian, and the length counts the text's bytes only, not the
        // trailing zero.
        out.writeInt (0x21324356);
        out.writeInt ((int) xmlText.getNumBytesAsUTF8());
        out << xmlText;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    uint32_t lengthWord (const juce::MemoryBlock& block)
    {
        jassert (block.getSize() >= 8);
        // Read little-endian to match writeInt in frame, whatever the host's byte order.
        return juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4));
    }

    juce::String text (const juce::MemoryBlock& block)
    {
        if (block.getSize() < 8)
            return {};

        // Example: on a 100-byte block with a length word of 0x7fffffff, 92 bytes are read; cut to
        // 50 bytes, 42 are read.
        const auto available = juce::jmin ((size_t) lengthWord (block), block.getSize() - 8);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) available);
    }

    juce::MemoryBlock cut (const juce::MemoryBlock& block, size_t newSize)
    {
        jassert (newSize <= block.getSize());
        return { block.getData(), newSize };
    }

    juce::MemoryBlock withByte (const juce::MemoryBlock& block, size_t offset, uint8_t value)
    {
        auto copy = block;
        copy[offset] = (char) value;
        return copy;
    }

    juce::MemoryBlock withLengthWord (const juce::MemoryBlock& block, uint32_t length)
    {
        auto copy = block;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
        // Writes at offset 4 and so replaces only the length word; the swap on big-endian hosts
        // keeps the order that frame writes.
        copy.copyFrom (&littleEndian, 4, 4);
        return copy;
    }

    juce::MemoryBlock appended (const juce::MemoryBlock& block, const void* tail, size_t tailSize)
    {
        auto copy = block;
        copy.append (tail, tailSize);
        return copy;
    }

    juce::MemoryBlock edited (const juce::MemoryBlock& block, const juce::String& from, const juce::String& to)
    {
        const auto xml = text (block);
        jassert (xml.contains (from));
        return frame (xml.replace (from, to));
    }

    size_t offsetAfter (const juce::MemoryBlock& block, const juce::String& what, int n)
    {
        const std::string_view bytes (static_cast<const char*> (block.getData()), block.getSize());
        const auto needle = what.toStdString();
        size_t index = 0;

        for (int i = 0; i < n; ++i)
        {
            // Each search starts one byte past the previous hit, so overlapping occurrences count
            // too.
            index = bytes.find (needle, i == 0 ? 0 : index + 1);
            jassert (index != std::string_view::npos);
        }

        // Example: for "/>" and n = 3 this is the index of the third "/>" plus 2, the first byte
        // after it.
        return index + needle.size();
    }
}
