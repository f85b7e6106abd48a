/*
 * Renders soft shadows by filling a shape into a single-channel mask at picture scale, blurring
 * that mask in place, then drawing it in one colour onto the target. draw works out the box radius
 * and the mask's area from the spread, and blur runs three rounds of box passes, rows first and
 * then columns, reusing one scratch vector for every line. All sums and divisions are integer, so
 * the same inputs give the same pixels.
 */
#include "SoftShadow.h"

#include "PanelLayout.h"

#include <vector>

namespace
{
    // One box pass along a line of samples; outside the line counts as empty.
    void boxPass (juce::uint8* first, int count, int stride, int radius, std::vector<int>& scratch)
    {
        // The line is copied first because the loop below overwrites samples that later windows
        // still need to read.
        scratch.resize ((size_t) count);

        for (int i = 0; i < count; ++i)
            scratch[(size_t) i] = first[i * stride];

        const auto window = 2 * radius + 1;
        int sum = 0;

        // Primes the sum for output 0, whose window is [-radius, radius]; only the in-range part
        // is added, so samples below index 0 count as zero. With radius 2 it sums scratch[0..2].
        for (int i = 0; i <= radius && i < count; ++i)
            sum += scratch[(size_t) i];

        for (int i = 0; i < count; ++i)
        {
            // Always divides by the full window, even at the ends, so values fade toward the
            // line's edges; adding window / 2 rounds to nearest: sum 7, window 5 gives (7 + 2) / 5
            // = 1.
            first[i * stride] = (juce::uint8) ((sum + window / 2) / window);

            // Slides the window one step: adding the sample at i + radius + 1 and dropping the one
            // at i - radius leaves the sum for output i + 1.
            const auto entering = i + radius + 1;
            const auto leaving = i - radius;

            if (entering < count)
                sum += scratch[(size_t) entering];

            if (leaving >= 0)
                sum -= scratch[(size_t) leaving];
        }
    }
}

void SoftShadow::blur (juce::Image& mask, int boxRadius)
{
    jassert (mask.getFormat() == juce::Image::SingleChannel);

    // A radius of zero or less leaves the mask hard-edged; draw gets this whenever spread times
    // pictureScale is below 1.5.
    if (boxRadius <= 0)
        return;

    juce::Image::BitmapData data (mask, juce::Image::BitmapData::readWrite);
    std::vector<int> scratch;

    for (int pass = 0; pass < 3; ++pass)
    {
        // Rows step by pixelStride and columns by lineStride, so one routine walks both
        // directions.
        for (int y = 0; y < data.height; ++y)
            boxPass (data.getLinePointer (y), data.width, data.pixelStride, boxRadius, scratch);

        for (int x = 0; x < data.width; ++x)
            boxPass (data.getPixelPointer (x, 0), data.height, data.lineStride, boxRadius, scratch);
    }
}

void SoftShadow::draw (juce::Image& target, const juce::Path& shape, juce::Colour colour,
                       juce::Point<float> offset, float spread, juce::Rectangle<int> clip)
{
    const auto scale = (float) PanelLayout::pictureScale;
    // The offset is applied before scaling, so it is in window pixels: an offset of (2, 3) at
    // scale 2 moves the shadow by (4, 6) picture pixels.
    const auto toPicture = juce::AffineTransform::translation (offset).scaled (scale);
    const auto spreadPixels = spread * scale;

    // Three passes of radius r reach 3r beyond the shape.
    const auto boxRadius = juce::roundToInt (spreadPixels / 3.0f);

    // The mask reaches the spread plus a 2-pixel margin beyond the shape, so the blur's tail is
    // not cut off at the mask's edge.
    const auto area = shape.getBoundsTransformed (toPicture)
                           .expanded (spreadPixels + 2.0f)
                           .getSmallestIntegerContainer();

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);

    {
        juce::Graphics g (mask);
        g.setColour (juce::Colours::white);
        // Shifting by the area's origin puts mask pixel (0, 0) at the area's top-left corner.
        g.fillPath (shape, toPicture.translated ((float) -area.getX(), (float) -area.getY()));
    }

    blur (mask, boxRadius);

    juce::Graphics g (target);

    if (! clip.isEmpty())
        g.reduceClipRegion (clip * PanelLayout::pictureScale);

    g.setColour (colour);
    // Passing true fills the mask's alpha with the current colour, so coverage times the colour's
    // alpha gives the shadow's strength.
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}
