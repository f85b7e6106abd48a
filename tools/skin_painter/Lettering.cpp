/*
 * Turns text into outlines with one stored typeface. outline lays the text out at a large font
 * height and scales the result to height 1. fitHeight places that outline by its ink bounds, not
 * its font metrics. fitBox first works out the letter spacing that gives the box's proportions,
 * then hands over to fitHeight.
 */
#include "Lettering.h"

namespace
{
    // Glyphs are laid out at this height and scaled afterwards, so the
    // arrangement's float positions don't round at small sizes.
    constexpr float layoutHeight = 100.0f;
}

Lettering::Lettering (juce::Typeface::Ptr typefaceToUse)
    : typeface (std::move (typefaceToUse))
{
    jassert (typeface != nullptr);
}

juce::Path Lettering::outline (const juce::String& text, float tracking) const
{
    juce::Font font (typeface);
    font.setHeight (layoutHeight);
    font.setExtraKerningFactor (tracking);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    juce::Path path;
    glyphs.createPath (path);
    path.applyTransform (juce::AffineTransform::scale (1.0f / layoutHeight));
    return path;
}

juce::Path Lettering::fitHeight (const juce::String& text, float tracking, juce::Rectangle<float> box) const
{
    auto path = outline (text, tracking);
    const auto ink = path.getBounds();
    // Moves the ink's top centre to the origin and scales the ink's height to the box height. It
    // then sets the ink at the box's top centre; the width is never checked against the box.
    const auto scale = box.getHeight() / ink.getHeight();

    path.applyTransform (juce::AffineTransform::translation (-ink.getCentreX(), -ink.getY())
                             .scaled (scale)
                             .translated (box.getCentreX(), box.getY()));
    return path;
}

juce::Path Lettering::fitBox (const juce::String& text, juce::Rectangle<float> box) const
{
    const auto ink = outline (text, 0.0f).getBounds();
    const auto gaps = juce::jmax (1, text.length() - 1);
    const auto wantedWidth = box.getWidth() / box.getHeight() * ink.getHeight();
    // Spreads the missing width evenly over the gaps between letters. There is always at least one
    // gap, so a single letter doesn't divide by zero. For example, wanted 7.4 and ink 6.0 over ten
    // letters give tracking 1.4 / 9 ≈ 0.16.
    const auto tracking = (wantedWidth - ink.getWidth()) / (float) gaps;

    return fitHeight (text, tracking, box);
}
