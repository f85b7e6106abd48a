/*
 * Builds a JUCE typeface from the DM Sans Regular font bytes embedded in BinaryData.
 */
#include "EmbeddedTypeface.h"

#include "BinaryData.h"

juce::Typeface::Ptr createDMSansRegularTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf,
                                                    (size_t) BinaryData::DMSansRegular_ttfSize);
}
