/*
 * Paints the panel pictures at pictureScale times the window size, with positions and radii taken
 * from PanelLayout. paintPanel fills the background pixel by pixel first, then draws the lettering
 * and, for each entry in PanelLayout::knobs, a body by kind and an engraved caption. The switch
 * and the pointers are left for the caller to add to copies. Most drawing goes through a Graphics
 * context scaled by toPicture(), so coordinates stay in window units. The background and the vinyl
 * instead write pixels directly in picture units. No randomness is used: the groove texture comes
 * from a fixed hash, so every run gives the same pixels.
 */
#include "PanelPainter.h"

#include "SoftShadow.h"

#include <cmath>

namespace
{
    constexpr auto scale = (float) PanelLayout::pictureScale;

    juce::AffineTransform toPicture()
    {
        return juce::AffineTransform::scale (scale);
    }

    juce::Path circle (juce::Point<float> centre, float radius)
    {
        juce::Path p;
        p.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
        return p;
    }

    // Rounds half up and clamps to a byte: 254.6 gives 255, and -3 gives 0.
    juce::uint8 toLevel (float value)
    {
        return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (value + 0.5f));
    }

    // A fixed random brightness per groove: the same for every run.
    float grooveNoise (juce::uint32 groove)
    {
        // Integer mixing of the groove index. The top 24 bits, divided by 2^24, give a value from
        // 0 up to just below 1.
        auto h = groove * 0x8da6b343u + 0x2545f491u;
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
        return (float) (h >> 8) / 16777216.0f;
    }

    // Linear mix from the pixel towards the colour by cover, with alpha forced to 255. For
    // example, under 100, over 200 and cover 0.25 give 125.
    void blendPixel (juce::PixelARGB& pixel, juce::uint8 r, juce::uint8 g, juce::uint8 b, float cover)
    {
        const auto mix = [cover] (juce::uint8 under, juce::uint8 over)
        {
            return toLevel ((float) under + ((float) over - (float) under) * cover);
        };

        pixel.setARGB (255, mix (pixel.getRed(), r), mix (pixel.getGreen(), g), mix (pixel.getBlue(), b));
    }

    //==============================================================================
    // Panel colours.
    const juce::Colour backgroundTop    (236, 236, 236);
    const juce::Colour backgroundBottom (188, 188, 188);
    const juce::Colour titleInk         (28, 28, 32);
    const juce::Colour subtitleInk      (104, 104, 110);
    const juce::Colour makerInk         (78, 78, 84);
    const juce::Colour captionInk       (52, 52, 57);
    const juce::Colour platterBlue      (40, 135, 250);
    const juce::Colour smallKnobBlack   (24, 24, 27);

    const juce::Colour switchBezelLit   (171, 200, 255);
    const juce::Colour switchLetterLit  (144, 185, 255);
    const juce::Colour switchGlow       (88, 152, 255);
    const juce::Colour switchBezelOff   (200, 200, 200);
    const juce::Colour switchLetterOff  (176, 176, 176);

    const juce::Colour largePointer     (0xffededed);
}

//==============================================================================
PanelPainter::PanelPainter (juce::Typeface::Ptr letteringTypeface)
    : lettering (std::move (letteringTypeface))
{
}

PanelPainter::KnobShading PanelPainter::shadingFor (juce::Colour body, float highlightAmount)
{
    // The highlight is the body moved towards white by highlightAmount, and the shade is the body
    // darkened by 0.45.
    return { body.interpolatedWith (juce::Colours::white, highlightAmount), body, body.darker (0.45f) };
}

juce::Colour PanelPainter::bottomRowBlue()        { return platterBlue; }
juce::Colour PanelPainter::mockupBottomRowBlue()  { return juce::Colour (24, 92, 200); }

juce::Image PanelPainter::paintPanel (juce::Colour bottomRowKnobColour) const
{
    // Cleared on creation. The background then writes every pixel, so the clearing is only a
    // starting state.
    juce::Image panel (juce::Image::ARGB,
                       PanelLayout::windowWidth * PanelLayout::pictureScale,
                       PanelLayout::windowHeight * PanelLayout::pictureScale,
                       true, juce::SoftwareImageType());

    // The background comes first because it overwrites every pixel. Everything after it is drawn
    // on top.
    paintBackground (panel);
    paintLettering (panel);

    for (const auto& knob : PanelLayout::knobs)
    {
        const juce::Point<float> centre { knob.centreX, knob.centreY };

        switch (knob.kind)
        {
            case PanelLayout::KnobKind::platter: paintPlatter (panel, centre); break;
            case PanelLayout::KnobKind::black:   paintSmallKnob (panel, centre, shadingFor (smallKnobBlack, 0.2f)); break;
            case PanelLayout::KnobKind::blue:    paintSmallKnob (panel, centre, shadingFor (bottomRowKnobColour, 0.35f)); break;
        }

        // The band is 200 wide, centred on the knob. fitHeight centres the ink horizontally and
        // uses only the band's top and height. SPEED's band, for example, runs from 357 to 371, so
        // its caption ink is 14 window pixels tall.
        const juce::Rectangle<float> band { knob.centreX - 100.0f, knob.captionTop,
                                            200.0f, knob.captionBottom - knob.captionTop };
        paintEngraved (panel, lettering.fitHeight (knob.caption, 0.14f, band), captionInk);
    }

    return panel;
}

//==============================================================================
void PanelPainter::paintBackground (juce::Image& panel) const
{
    {
        // writeOnly is enough, since the loops below set every pixel of the picture.
        juce::Image::BitmapData pixels (panel, juce::Image::BitmapData::writeOnly);
        // The panel is grey, so the red level alone stands for all three channels.
        const auto top = (float) backgroundTop.getRed();
        const auto bottom = (float) backgroundBottom.getRed();

        for (int y = 0; y < pixels.height; ++y)
        {
            // t is taken at each row's centre, so levels run from near 236 at the top to near 188
            // at the bottom.
            const auto t = ((float) y + 0.5f) / (float) pixels.height;
            const auto rowLevel = top + (bottom - top) * t;
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

            for (int x = 0; x < pixels.width; ++x)
            {
                // a slight fall-off towards the side edges, like light on a real panel
                const auto side = std::abs (2.0f * ((float) x + 0.5f) / (float) pixels.width - 1.0f);
                const auto level = toLevel (rowLevel - 5.0f * std::pow (side, 4.0f));
                line[x].setARGB (255, level, level, level);
            }
        }
    }

    // The bottom row sits on a strip a shade darker, behind an engraved seam.
    juce::Graphics g (panel);
    g.addTransform (toPicture());

    const auto strip = juce::Rectangle<float> (0.0f, PanelLayout::bottomStripTop, (float) PanelLayout::windowWidth,
                                               (float) PanelLayout::windowHeight - PanelLayout::bottomStripTop);
    g.setColour (juce::Colours::black.withAlpha (0.04f));
    g.fillRect (strip);

    g.setColour (juce::Colours::black.withAlpha (0.16f));
    g.fillRect (strip.withHeight (0.75f));
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.fillRect (strip.withY (strip.getY() + 0.75f).withHeight (0.75f));
}

void PanelPainter::paintEngraved (juce::Image& panel, const juce::Path& text, juce::Colour ink) const
{
    juce::Graphics g (panel);
    g.addTransform (toPicture());

    // a light edge under the ink, as if printed into a lit surface
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    // The white copy, shifted down by 0.6, is drawn first, so the ink covers all of it except a
    // sliver along its lower edge.
    g.fillPath (text, juce::AffineTransform::translation (0.0f, 0.6f));

    g.setColour (ink);
    g.fillPath (text);
}

void PanelPainter::paintLettering (juce::Image& panel) const
{
    // The title and maker fill their boxes by letter spacing. The subtitle only matches its box's
    // height, with fixed tracking.
    paintEngraved (panel, lettering.fitBox ("MORVANE", PanelLayout::title), titleInk);
    paintEngraved (panel, lettering.fitHeight ("Tempo-synced scratch slicer", 0.02f, PanelLayout::subtitle), subtitleInk);
    paintEngraved (panel, lettering.fitBox ("QUILLBROOK", PanelLayout::maker), makerInk);
}

//==============================================================================
void PanelPainter::paintPlatter (juce::Image& panel, juce::Point<float> centre) const
{
    const auto rim = circle (centre, PanelLayout::platterRimRadius);

    // Two shadows of the same rim: a broad, soft one and a tight contact one, both cast downwards.
    SoftShadow::draw (panel, rim, juce::Colours::black.withAlpha (0.34f), { 0.0f, 7.0f }, 16.0f);
    SoftShadow::draw (panel, rim, juce::Colours::black.withAlpha (0.45f), { 0.0f, 1.5f }, 3.0f);

    {
        juce::Graphics g (panel);
        g.addTransform (toPicture());

        // dark metal rim, lit from above, with a narrow bevel at its edge
        const auto rimTop = centre.y - PanelLayout::platterRimRadius;
        const auto rimBottom = centre.y + PanelLayout::platterRimRadius;
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (96, 99, 106), rimTop,
                                                           juce::Colour (22, 23, 26), rimBottom));
        g.fillPath (rim);

        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (50, 52, 57), rimTop,
                                                           juce::Colour (30, 31, 35), rimBottom));
        // The inner fill is 1.2 smaller, leaving a thin band of the lighter first gradient as a
        // bevel.
        g.fillPath (circle (centre, PanelLayout::platterRimRadius - 1.2f));

        // the blue ring, a touch lighter at the top
        const auto ringRadius = PanelLayout::platterRingRadius;
        g.setGradientFill (juce::ColourGradient::vertical (platterBlue.interpolatedWith (juce::Colours::white, 0.18f), centre.y - ringRadius,
                                                           platterBlue.darker (0.15f), centre.y + ringRadius));
        // The ring is filled out to 87. The dark disc of 83 and then the vinyl of 82.5 cover its
        // inside, which leaves blue from 83 to 87 and a dark line from 82.5 to 83.
        g.fillPath (circle (centre, ringRadius));

        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawEllipse (centre.x - ringRadius, centre.y - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius, 0.5f);

        // the face sits a little below the ring: a thin dark groove between them
        g.setColour (juce::Colour (8, 8, 10));
        g.fillPath (circle (centre, 83.0f));
    }

    // paintVinyl writes pixels through BitmapData, so it runs between two Graphics scopes. It
    // comes after the rim, ring and dark disc, and before the label and spindle, which cover its
    // centre.
    paintVinyl (panel, centre);

    juce::Graphics g (panel);
    g.addTransform (toPicture());

    // centre label, printed with a thin blue line
    const auto labelRadius = PanelLayout::platterLabelRadius;
    g.setGradientFill (juce::ColourGradient (juce::Colour (253, 253, 251), centre.x - 7.0f, centre.y - 9.0f,
                                             juce::Colour (214, 214, 211), centre.x + 16.0f, centre.y + 22.0f, true));
    g.fillPath (circle (centre, labelRadius));

    g.setColour (platterBlue.withAlpha (0.85f));
    // A blue circle of radius 17.5 drawn inside the label of radius 25.
    g.drawEllipse (centre.x - 17.5f, centre.y - 17.5f, 35.0f, 35.0f, 0.9f);

    // spindle
    g.setColour (juce::Colour (38, 39, 43));
    g.fillPath (circle (centre, 2.6f));
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.fillPath (circle (centre.translated (-0.8f, -0.9f), 0.8f));
}

void PanelPainter::paintVinyl (juce::Image& panel, juce::Point<float> centre) const
{
    // The pixel loop works in picture units: the face radius of 82.5 becomes 330.
    const auto radius = PanelLayout::platterFaceRadius * scale;
    const auto cx = centre.x * scale;
    const auto cy = centre.y * scale;

    // Covers the face's bounding square plus one pixel for the soft edge, rounded outwards and cut
    // to the image. For SPEED at (148, 232), cx = 592, so x runs from 261 to 923.
    const auto area = juce::Rectangle<float> (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius)
                          .expanded (1.0f)
                          .getSmallestIntegerContainer()
                          .getIntersection (panel.getBounds());

    juce::Image::BitmapData pixels (panel, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                    juce::Image::BitmapData::readWrite);

    // Quiet bands between the tracks, in window pixels from the centre.
    constexpr float trackGaps[] = { 38.0f, 50.5f, 61.0f, 71.5f };

    // The sheen: two opposite lobes along the light's diagonal.
    const auto lightAngle = std::atan2 (-1.0f, -1.0f);

    for (int py = 0; py < pixels.height; ++py)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (py));

        for (int px = 0; px < pixels.width; ++px)
        {
            const auto dx = (float) (area.getX() + px) + 0.5f - cx;
            const auto dy = (float) (area.getY() + py) + 0.5f - cy;
            const auto distance = std::sqrt (dx * dx + dy * dy);
            // cover is 1 up to half a pixel inside the radius, falls to 0 at half a pixel outside,
            // and pixels beyond that are skipped.
            const auto cover = juce::jlimit (0.0f, 1.0f, radius - distance + 0.5f);

            if (cover <= 0.0f)
                continue;

            // d returns to window units, where the track bands and groove limits are given.
            const auto d = distance / scale;

            // grooves only between the lead-in and the run-out
            const auto grooved = juce::jlimit (0.0f, 1.0f, (d - 28.0f) / 2.0f)
                               * juce::jlimit (0.0f, 1.0f, (80.5f - d) / 1.5f);

            // Each groove spans two picture pixels of distance and gets its own fixed brightness
            // factor, from 0.8 to 1.2.
            auto texture = 0.8f + 0.4f * grooveNoise ((juce::uint32) (distance * 0.5f));

            for (auto gap : trackGaps)
                texture *= 1.0f - 0.8f * std::exp (-juce::square ((d - gap) / 0.7f));

            // The cosine of the angle from the upper-left diagonal, squared and then cubed. This
            // gives sheen 1 along that diagonal at both ends and 0 across it.
            const auto lobe = std::cos (std::atan2 (dy, dx) - lightAngle);
            const auto sheen = std::pow (lobe * lobe, 3.0f);

            // A base of 11 to 14 rises outwards, and grooves add 4 to 46 times the texture. At d =
            // 45 on the diagonal, with texture 1, the level is about 12.6 + 46 = 58.6.
            const auto level = 11.0f + 3.0f * d / PanelLayout::platterFaceRadius
                             + grooved * (4.0f + 42.0f * sheen) * texture;

            // Blue gets two extra levels, giving the black a faint cool tint.
            blendPixel (line[px], toLevel (level), toLevel (level), toLevel (level + 2.0f), cover);
        }
    }
}

//==============================================================================
void PanelPainter::paintSmallKnob (juce::Image& panel, juce::Point<float> centre, const KnobShading& shading) const
{
    const auto radius = PanelLayout::smallKnobRadius;
    const auto disc = circle (centre, radius);

    // Two shadows of the disc, a wider one and a contact one, both offset down and to the right.
    SoftShadow::draw (panel, disc, juce::Colours::black.withAlpha (0.42f), { 2.0f, 3.0f }, 4.5f);
    SoftShadow::draw (panel, disc, juce::Colours::black.withAlpha (0.35f), { 0.4f, 0.9f }, 1.2f);

    juce::Graphics g (panel);
    g.addTransform (toPicture());

    // a shallow dome lit from the upper left
    juce::ColourGradient dome (shading.highlight, centre.x - 6.0f, centre.y - 8.0f,
                               shading.shade, centre.x - 6.0f + 31.0f, centre.y - 8.0f + 12.0f, true);
    dome.addColour (0.45, shading.body);
    g.setGradientFill (dome);
    g.fillPath (disc);

    // bevel: light on the upper edge, dark on the lower
    juce::ColourGradient bevel = juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.35f), centre.y - radius,
                                                                 juce::Colours::black.withAlpha (0.3f), centre.y + radius);
    bevel.addColour (0.5, juce::Colours::transparentWhite);
    g.setGradientFill (bevel);
    // Inset by 0.4, so the 0.8 stroke stays inside the disc.
    g.drawEllipse (centre.x - radius + 0.4f, centre.y - radius + 0.4f, 2.0f * radius - 0.8f, 2.0f * radius - 0.8f, 0.8f);
}

//==============================================================================
void PanelPainter::paintSwitch (juce::Image& panel, bool lit) const
{
    // Every shadow, fill and letter here is clipped to switchArea. That is why the lit and unlit
    // pictures, painted on copies of one panel, match outside it.
    const auto face = PanelLayout::switchFace;
    const auto bezel = face.expanded (2.5f);
    const auto clip = PanelLayout::switchArea;

    juce::Path bezelShape;
    bezelShape.addRoundedRectangle (bezel, 6.0f);

    juce::Path faceShape;
    faceShape.addRoundedRectangle (face, 4.0f);

    SoftShadow::draw (panel, bezelShape, juce::Colours::black.withAlpha (0.4f), { 0.0f, 1.4f }, 2.4f, clip);

    // The glow is drawn only when lit, with no offset, around the bezel.
    if (lit)
        SoftShadow::draw (panel, bezelShape, switchGlow.withAlpha (0.75f), {}, 4.0f, clip);

    // The letters are 9 high and centred on the face. They are computed before drawing because the
    // glow below also uses them.
    const auto letters = lettering.fitHeight ("ON", 0.12f, face.withSizeKeepingCentre (40.0f, 9.0f));

    {
        juce::Graphics g (panel);
        g.addTransform (toPicture());
        g.reduceClipRegion (clip);

        const auto bezelColour = lit ? switchBezelLit : switchBezelOff;
        g.setGradientFill (juce::ColourGradient::vertical (bezelColour.interpolatedWith (juce::Colours::white, 0.3f), bezel.getY(),
                                                           bezelColour.darker (0.2f), bezel.getBottom()));
        g.fillPath (bezelShape);

        g.setColour (juce::Colours::white.withAlpha (0.45f));
        g.drawRoundedRectangle (bezel.reduced (0.35f), 5.7f, 0.6f);

        // the face sits below the bezel, shaded from its upper edge
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (38, 38, 42), face.getY(),
                                                           juce::Colour (11, 11, 13), face.getBottom()));
        g.fillPath (faceShape);

        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawRoundedRectangle (face.reduced (0.3f), 3.8f, 0.7f);
    }

    // The letter glow goes after the face fill, so it shows on the dark face, and before the
    // letters, which sit on top of it.
    if (lit)
        SoftShadow::draw (panel, letters, switchGlow.withAlpha (0.8f), {}, 2.0f, clip);

    juce::Graphics g (panel);
    g.addTransform (toPicture());
    g.reduceClipRegion (clip);
    g.setColour (lit ? switchLetterLit : switchLetterOff);
    g.fillPath (letters);
}

//==============================================================================
void PanelPainter::paintPointers (juce::Image& panel) const
{
    // Each pointer is built pointing straight up from the origin and then moved to the knob
    // centre. Every knob is therefore shown at the same upright position.
    juce::Graphics g (panel);
    g.addTransform (toPicture());

    for (const auto& knob : PanelLayout::knobs)
    {
        const juce::Point<float> centre { knob.centreX, knob.centreY };
        juce::Path pointer;

        if (knob.kind == PanelLayout::KnobKind::platter)
        {
            const auto length = PanelLayout::platterPointerLength;
            // The bar starts 2 beyond the pointer length and runs three quarters of it. With a
            // length of 80.5, it spans from about -82.5 to -22.1 above the centre.
            pointer.addRoundedRectangle (-2.0f, -length - 2.0f, 4.0f, length * 0.75f, 1.0f, 1.0f, true, true, true, true);
            g.setColour (largePointer);
            g.fillPath (pointer, juce::AffineTransform::translation (centre));
        }
        else
        {
            const auto length = PanelLayout::smallKnobPointerLength;
            pointer.addRoundedRectangle (-1.0f, -length - 2.0f, 2.0f, length * 0.9f, 1.0f, 1.0f, true, true, true, true);
            g.setColour (juce::Colours::white);
            g.fillPath (pointer, juce::AffineTransform::translation (centre));

            const auto ring = PanelLayout::smallKnobRadius - 1.0f;
            // This ring, of radius 18 and 1 wide, sits just inside the small knob's edge at 19.
            g.drawEllipse (centre.x - ring, centre.y - ring, 2.0f * ring, 2.0f * ring, 1.0f);
        }
    }
}
