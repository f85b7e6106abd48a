#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/**
    Turns a line of text into an outline placed by its ink, not by its font
    metrics, so that lettering lands exactly in the boxes of the panel layout.
*/
class Lettering
{
public:
    explicit Lettering (juce::Typeface::Ptr typefaceToUse);

    /** Outline at a font height of 1, with extra space between letters in ems. */
    juce::Path outline (const juce::String& text, float tracking) const;

    /** Scales the text so its ink spans the box's height, centred on the box. */
    juce::Path fitHeight (const juce::String& text, float tracking, juce::Rectangle<float> box) const;

    /** Fills the box: the height by scaling, the width by letter spacing. */
    juce::Path fitBox (const juce::String& text, juce::Rectangle<float> box) const;

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lettering)
};
