// The background pictures against the editor's layout: the controls are placed
// over the pictures at fixed rectangles, so the art has to be where they are.

#include "WindowLayout.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    // Picture pixels per window pixel along each axis; WindowLayout rectangles are in window
    // pixels and are multiplied by this to index the pictures.
    constexpr int scale = WindowLayout::pictureScale;

    juce::Image decode (const char* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    struct Pictures
    {
        juce::Image on     = decode (BinaryData::Morvane_Skin_On_png,  BinaryData::Morvane_Skin_On_pngSize);
        juce::Image off    = decode (BinaryData::Morvane_Skin_Off_png, BinaryData::Morvane_Skin_Off_pngSize);
        juce::Image mockup = decode (BinaryData::Morvane_Mockup_png,   BinaryData::Morvane_Mockup_pngSize);
    };

    // Decodes the three PNGs on the first call and keeps them for every later test, so each file
    // is decoded once per run.
    const Pictures& pictures()
    {
        static const Pictures decoded;
        return decoded;
    }

    // A skin picture reached through a function, so the table can be built before any picture is
    // decoded; the captureless lambdas below convert to this plain function pointer.
    struct Skin
    {
        const char* name;
        const juce::Image& (*image)();
    };

    const Skin skins[] = {
        { "on",  [] () -> const juce::Image& { return pictures().on; } },
        { "off", [] () -> const juce::Image& { return pictures().off; } },
    };

    // Channel measures on the 0 to 255 scale: brightest and darkest are the max and min of red,
    // green and blue, and blueExcess is blue minus red, negative for warm colours.
    int brightest (juce::Colour c)  { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); }
    int darkest (juce::Colour c)    { return juce::jmin (c.getRed(), c.getGreen(), c.getBlue()); }
    int blueExcess (juce::Colour c) { return (int) c.getBlue() - (int) c.getRed(); }

    // Light means every channel at least 170, a dark face no channel above 90, bright blue needs
    // blue at least 180 and 80 above red, so (60, 100, 200) passes with excess 140; grey allows a
    // spread of at most 2 between channels.
    bool isLight (juce::Colour c)         { return darkest (c) >= 170; }
    bool isDarkFace (juce::Colour c)      { return brightest (c) <= 90; }
    bool isBrightBlue (juce::Colour c)    { return c.getBlue() >= 180 && blueExcess (c) >= 80; }
    bool isGrey (juce::Colour c)          { return brightest (c) - darkest (c) <= 2; }

    // Centre of a window-pixel rectangle scaled into picture pixels; x 100 with width 38 gives
    // (100 + 19) × scale.
    juce::Point<float> centreInPicture (const WindowLayout::NamedRect& r)
    {
        return { ((float) r.x + (float) r.width * 0.5f) * (float) scale,
                 ((float) r.y + (float) r.height * 0.5f) * (float) scale };
    }

    /** Pixel at a distance (window pixels) from a centre, in a direction (degrees clockwise from right). */
    juce::Colour sample (const juce::Image& image, juce::Point<float> centre, float degrees, float radius)
    {
        // Because image y grows downward, positive angles turn clockwise: 90 is straight down and
        // 270 straight up. The radius is scaled to picture pixels, and flooring picks the pixel
        // the point falls in.
        const auto angle = juce::degreesToRadians (degrees);
        const auto x = centre.x + std::cos (angle) * radius * (float) scale;
        const auto y = centre.y + std::sin (angle) * radius * (float) scale;
        return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
    }

    /** Distance in window pixels, in steps of one picture pixel, to the first pixel that fails the test. */
    float extentAlong (const juce::Image& image, juce::Point<float> centre, float degrees,
                       float from, float to, const std::function<bool (juce::Colour)>& inside)
    {
        // Each step of 1/scale window pixels moves one picture pixel; if every sample passes, `to`
        // is returned, the same value as a failure exactly at `to`.
        for (auto r = from; r <= to; r += 1.0f / (float) scale)
            if (! inside (sample (image, centre, degrees, r)))
                return r;

        return to;
    }

    constexpr int numDirections = 32;

    // Directions are 11.25 degrees apart: i = 8 gives 90 (down) and i = 24 gives 270 (up).
    float direction (int i) { return 360.0f * (float) i / (float) numDirections; }
}

//==============================================================================
TEST (SkinPictures, AreFourTimesTheWindowAndOpaqueInEveryPixel)
{
    const std::pair<const char*, const juce::Image*> all[] = {
        { "on", &pictures().on }, { "off", &pictures().off }, { "mockup", &pictures().mockup },
    };

    for (const auto& [name, image] : all)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (image->isValid());
        // The window is 800 by 500 window pixels, so each picture must be that size scaled into
        // picture pixels.
        ASSERT_EQ (image->getWidth(), 800 * scale);
        ASSERT_EQ (image->getHeight(), 500 * scale);

        // Reads every pixel through BitmapData and counts those whose alpha is not 255, so a zero
        // count means the whole picture is opaque.
        const juce::Image::BitmapData pixels (*image, juce::Image::BitmapData::readOnly);
        int notOpaque = 0;

        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (pixels.getPixelColour (x, y).getAlpha() != 255)
                    ++notOpaque;

        EXPECT_EQ (notOpaque, 0);
    }
}

TEST (SkinPictures, OnAndOffDifferOnlyInsideTheSwitchArea)
{
    const juce::Image::BitmapData on (pictures().on, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData off (pictures().off, juce::Image::BitmapData::readOnly);
    ASSERT_EQ (on.width, off.width);
    ASSERT_EQ (on.height, off.height);

    // Bounding box of all differing pixels, seeded with the first one's 1×1 rectangle and then
    // grown by union; still empty afterwards means no pixel differs.
    juce::Rectangle<int> differing;

    for (int y = 0; y < on.height; ++y)
        for (int x = 0; x < on.width; ++x)
            if (on.getPixelColour (x, y) != off.getPixelColour (x, y))
                differing = differing.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                : differing.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (differing.isEmpty()) << "the switch looks the same on and off";
    // Only the box's extent is compared with the switch area in picture pixels, so any pattern of
    // differences inside it passes.
    EXPECT_TRUE (WindowLayout::switchArea.inPicture().contains (differing))
        << "pixels differ in " << differing.toString() << " (picture), outside "
        << WindowLayout::switchArea.inPicture().toString();
}

TEST (SkinPictures, SwitchIsLitBlueOnlyInTheOnPicture)
{
    const auto area = WindowLayout::switchArea.inPicture();
    // The on button's rectangle shrunk by 4 window pixels on every side, so the face counts skip
    // its edge.
    const auto face = WindowLayout::onButton.inPicture().reduced (4 * scale);

    struct Counts
    {
        int blue = 0, tinted = 0, faceDark = 0, faceLight = 0;
    };

    const auto count = [&] (const juce::Image& image)
    {
        Counts c;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto colour = image.getPixelAt (x, y);
                // A pixel counts as blue when it is bright blue or, by a looser rule, has blue at
                // least 200 and 40 above red; tinted is any pixel whose blue and red differ by
                // more than 8 either way.
                c.blue += isBrightBlue (colour) || (colour.getBlue() >= 200 && blueExcess (colour) >= 40) ? 1 : 0;
                c.tinted += std::abs (blueExcess (colour)) > 8 ? 1 : 0;

                if (face.contains (x, y))
                {
                    // Within the face, dark means no channel above 50 and light means some channel
                    // at least 140.
                    c.faceDark += brightest (colour) <= 50 ? 1 : 0;
                    c.faceLight += brightest (colour) >= 140 ? 1 : 0;
                }
            }

        return c;
    };

    const auto lit = count (pictures().on);
    const auto unlit = count (pictures().off);
    const auto faceArea = face.getWidth() * face.getHeight();

    // a lit bezel all round the face: at least its perimeter, one window pixel thick
    EXPECT_GT (lit.blue, 2 * (47 + 23) * scale * scale);
    // No pixel anywhere in the unlit switch area may lean towards blue or red.
    EXPECT_EQ (unlit.tinted, 0) << "the unlit switch should be grey";

    for (const auto* c : { &lit, &unlit })
    {
        // More than half the face dark and more than a fiftieth of it light, in both pictures.
        EXPECT_GT (c->faceDark, faceArea / 2) << "the switch face should be black";
        EXPECT_GT (c->faceLight, faceArea / 50) << "the switch face should be lettered";
    }
}

TEST (SkinPictures, ValueLabelAreasArePlainBackground)
{
    for (const auto& skin : skins)
    {
        const auto& image = skin.image();

        for (const auto& label : WindowLayout::valueLabels)
        {
            SCOPED_TRACE (juce::String (skin.name) + " picture, " + label.name + " label");
            const auto area = label.inPicture();
            int notPlain = 0;
            juce::Point<int> firstBad;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    // Neighbours are clamped to the label area, so on its last column or row a
                    // pixel is compared with itself and passes that part of the test.
                    const auto right = image.getPixelAt (juce::jmin (x + 1, area.getRight() - 1), y);
                    const auto below = image.getPixelAt (x, juce::jmin (y + 1, area.getBottom() - 1));

                    // black label text needs a light surface with no edges on it
                    const auto plain = isGrey (c) && darkest (c) >= 170 && brightest (c) <= 245
                                    && std::abs (brightest (c) - brightest (right)) <= 2
                                    && std::abs (brightest (c) - brightest (below)) <= 2;

                    // notPlain++ == 0 holds only for the first failing pixel, so firstBad records
                    // its place while notPlain counts every failure.
                    if (! plain && notPlain++ == 0)
                        firstBad = { x, y };
                }

            EXPECT_EQ (notPlain, 0) << "first at " << firstBad.toString() << " (picture)";
        }
    }
}

TEST (SkinPictures, PlatterFacesAreCentredOnTheLargeKnobs)
{
    for (const auto& skin : skins)
    {
        for (const auto& knob : WindowLayout::largeKnobs)
        {
            SCOPED_TRACE (juce::String (skin.name) + " picture, " + knob.name + " knob");
            const auto& image = skin.image();
            const auto centre = centreInPicture (knob);

            for (int i = 0; i < numDirections; ++i)
            {
                const auto angle = direction (i);
                SCOPED_TRACE ("direction " + juce::String (angle));

                // light centre label out to about 25, where the pointer starts
                EXPECT_TRUE (isLight (sample (image, centre, angle, 10.0f)));
                EXPECT_TRUE (isLight (sample (image, centre, angle, 22.5f)));

                // black face from the label to about 82.5, the pointer's far end
                const auto faceEnd = extentAlong (image, centre, angle, 28.0f, 90.0f, isDarkFace);
                // The search starts at 28, past the light label, and returns the first radius that
                // is not dark face; the tolerance accepts 81.5 to 84 window pixels.
                EXPECT_NEAR (faceEnd, 82.75f, 1.25f);

                // the blue ring right outside it
                const auto ringStart = extentAlong (image, centre, angle, 78.0f, 90.0f,
                                                    [] (juce::Colour c) { return ! isBrightBlue (c); });
                // Searching from 78, inside the face where nothing is bright blue, finds the first
                // bright blue pixel, which must lie between 82 and 84; the ring must still be blue
                // at 85 and gone by 92.
                EXPECT_NEAR (ringStart, 83.0f, 1.0f);
                EXPECT_TRUE (isBrightBlue (sample (image, centre, angle, 85.0f)));
                EXPECT_FALSE (isBrightBlue (sample (image, centre, angle, 92.0f)));
            }
        }
    }
}

TEST (SkinPictures, SmallKnobFacesAreCentredOnTheirRectangles)
{
    struct Kind
    {
        const char* name;
        const WindowLayout::NamedRect* first;
        size_t count;
        bool (*isFace) (juce::Colour);
    };

    // Each kind pairs a list of rectangles with its own face rule: a black face has no channel
    // above 95, a blue face has blue at least 150 and 60 above red.
    const Kind kinds[] = {
        { "black", WindowLayout::blackKnobs.data(), WindowLayout::blackKnobs.size(),
          [] (juce::Colour c) { return brightest (c) <= 95; } },
        { "blue", WindowLayout::blueKnobs.data(), WindowLayout::blueKnobs.size(),
          [] (juce::Colour c) { return c.getBlue() >= 150 && blueExcess (c) >= 60; } },
    };

    for (const auto& skin : skins)
    {
        for (const auto& kind : kinds)
        {
            for (size_t k = 0; k < kind.count; ++k)
            {
                const auto& knob = kind.first[k];
                SCOPED_TRACE (juce::String (skin.name) + " picture, " + kind.name + " " + knob.name + " knob");
                const auto& image = skin.image();
                const auto centre = centreInPicture (knob);

                for (int i = 0; i < numDirections; ++i)
                {
                    const auto angle = direction (i);
                    SCOPED_TRACE ("direction " + juce::String (angle));

                    // the disc fills the 38 x 38 rectangle: radius about 19
                    EXPECT_NEAR (extentAlong (image, centre, angle, 0.0f, 30.0f, kind.isFace), 19.0f, 1.0f);

                    // shadows fall to the lower right; up and to the left the panel shows
                    if (angle >= 180.0f && angle <= 270.0f)
                    {
                        // Angles 180 to 270 run from left round to straight up, nine of the 32
                        // directions; 21.5 window pixels is just past the disc edge, where the
                        // panel must be light grey.
                        const auto outside = sample (image, centre, angle, 21.5f);
                        EXPECT_TRUE (isGrey (outside) && isLight (outside));
                    }
                }
            }
        }
    }
}

TEST (SkinPictures, MockupShowsThePointersStraightUp)
{
    const auto& mockup = pictures().mockup;
    const auto& skin = pictures().on;

    for (const auto& knob : WindowLayout::largeKnobs)
    {
        SCOPED_TRACE (knob.name);
        const auto centre = centreInPicture (knob);
        // 270 degrees is straight up; a light pixel 60 window pixels up in the mockup, where the
        // skin shows dark face, means the mockup draws the pointer there.
        EXPECT_GE (darkest (sample (mockup, centre, 270.0f, 60.0f)), 200);
        EXPECT_TRUE (isDarkFace (sample (skin, centre, 270.0f, 60.0f)));
    }

    // Only the first knob of each small-knob list is checked, 12 window pixels up, where the
    // mockup must be light and the skin darker.
    for (const auto* knobs : { WindowLayout::blackKnobs.data(), WindowLayout::blueKnobs.data() })
    {
        const auto& knob = knobs[0];
        SCOPED_TRACE (knob.name);
        const auto centre = centreInPicture (knob);
        EXPECT_GE (darkest (sample (mockup, centre, 270.0f, 12.0f)), 200);
        EXPECT_LT (darkest (sample (skin, centre, 270.0f, 12.0f)), 200);
    }
}
