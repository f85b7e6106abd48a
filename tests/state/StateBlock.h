#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Building and taking apart state blocks byte by byte: the magic "VC2!", the
    length word, the XML text and the zero byte. Needs juce_core only, so that
    tests hosting the built plug-in can make the same blocks.
*/
namespace StateBlock
{
    /** Frames XML text as the processor does: magic, length, text, zero byte. */
    juce::MemoryBlock frame (const juce::String& xmlText);

    /** The block's XML text, as far as the length word and the bytes present reach. */
    juce::String text (const juce::MemoryBlock&);

    uint32_t lengthWord (const juce::MemoryBlock&);

    juce::MemoryBlock cut (const juce::MemoryBlock&, size_t newSize);
    juce::MemoryBlock withByte (const juce::MemoryBlock&, size_t offset, uint8_t value);
    juce::MemoryBlock withLengthWord (const juce::MemoryBlock&, uint32_t length);
    juce::MemoryBlock appended (const juce::MemoryBlock&, const void* tail, size_t tailSize);

    /** Replaces text in the XML (which must hold it) and frames the result again. */
    juce::MemoryBlock edited (const juce::MemoryBlock&, const juce::String& from, const juce::String& to);

    /** Offset just past the n-th (1-based) occurrence of `what` in the block's bytes. */
    size_t offsetAfter (const juce::MemoryBlock&, const juce::String& what, int n = 1);
}
