#pragma once

#include <juce_data_structures/juce_data_structures.h>

//==============================================================================
/*  Checks on a saved state that the framework's XML reading cannot make by
    itself: a restore refuses a block that fails one, as it refuses any other
    malformed block. */

/** Whether the framework's XML parser reads the text safely. It does not:
    - past the end of text that is not UTF-8 (it steps over a character by
      its first byte alone) or that ends inside a hexadecimal character reference;
    - wrongly, text that is not UTF-8, which a save would then cut;
    - without end, through a document type whose entity names itself, or
      through a processing instruction inside an element that text follows;
    - into a stack overflow, through markup nested some ten thousand deep
      (it parses, copies and writes documents recursively).
    Ours hold none of these. */
bool isSafeToParse (const char* text, int length);

/** Whether an element names a property twice (an attribute repeated, or given
    both plainly and as "base64:"): the tree reads the first, a save writes the last. */
bool repeatsAProperty (const juce::ValueTree& tree);
