#pragma once

#include <juce_graphics/juce_graphics.h>

/** Makes a new typeface from the embedded DM Sans Regular font. */
juce::Typeface::Ptr createDMSansRegularTypeface();
