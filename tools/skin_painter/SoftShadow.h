#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/**
    Soft shadows and glows: the shape is filled into a mask, blurred with three
    box passes (close to a Gaussian) in integer arithmetic, and composited in
    one colour. Integer maths keeps the result identical from run to run.
*/
struct SoftShadow
{
    /** Draws a blurred copy of a shape given in window coordinates.

        @param target      the picture, at PanelLayout::pictureScale times the window
        @param shape       the shape casting the shadow, in window coordinates
        @param colour      shadow colour; its alpha is the strength at full cover
        @param offset      where the shadow falls, in window pixels
        @param spread      how far the blur reaches beyond the shape, in window pixels
        @param clip        window area the shadow may touch (empty for anywhere)
    */
    static void draw (juce::Image& target, const juce::Path& shape, juce::Colour colour,
                      juce::Point<float> offset, float spread,
                      juce::Rectangle<int> clip = {});

    /** Three box blurs of the given radius over a single-channel image. */
    static void blur (juce::Image& mask, int boxRadius);
};
