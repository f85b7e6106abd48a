#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/** A named block for a table of restore cases. */
struct StateCase
{
    juce::String name;
    juce::MemoryBlock block;
};

//==============================================================================
/**
    The restore rules as tables of blocks, each made from `good`: a block the
    processor wrote, whose root is "PARAMETERS" and which holds at least three
    "PARAM" children. They need juce_core only, so a host-side test can send the
    same blocks through the plug-in's wrapper.
*/
namespace StateCases
{
    /** Blocks that must leave every setting and the saved tree as they were. */
    std::vector<StateCase> ignored (const juce::MemoryBlock& good);

    /** Blocks that must restore exactly the values `good` holds. */
    std::vector<StateCase> restoredAsGood (const juce::MemoryBlock& good);
}
