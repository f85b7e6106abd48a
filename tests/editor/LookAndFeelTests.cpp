/*
 * Tests the editor's custom look-and-feel classes on their own. A bare rotary slider is rendered
 * and its pointer is found by the farthest drawn pixel, checking that pixel's angle, distance and
 * colour. Other tests check which classes the editor's controls use and share, and the colours
 * each constructor sets. They also check that slider colour ids do not change the drawing, that
 * the knob layout matches LookAndFeel_V4, and how a label's text editor is filled and outlined.
 */
#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Editor = MorvaneAudioProcessorEditor;

    /** The knob's drawing alone, on a transparent image. */
    juce::Image renderKnob (juce::LookAndFeel& lookAndFeel, int size, double proportion)
    {
        // A standalone knob ranging from 0 to 1, so proportion is also its value.
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&lookAndFeel);
        knob.setRange (0.0, 1.0);
        knob.setValue (proportion, juce::dontSendNotification);
        knob.setSize (size, size);

        auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        // The slider is detached from the caller's look-and-feel before it is destroyed.
        knob.setLookAndFeel (nullptr);
        return image;
    }

    struct FarEnd
    {
        float distance = 0.0f;
        float degreesClockwiseFromUp = 0.0f;
        juce::Colour colour;
    };

    /** The drawn pixel farthest from the centre, within a radius (to leave out a ring). */
    FarEnd findFarEnd (const juce::Image& image, float withinRadius)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        // The centre is taken from the width alone, so the image must be square.
        const auto centre = (float) image.getWidth() * 0.5f;
        FarEnd best;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto colour = data.getPixelColour (x, y);

                // Pixels below half alpha count as undrawn, leaving out most of the anti-aliased
                // fringe.
                if (colour.getAlpha() < 128)
                    continue;

                // Measures from the pixel's centre, hence the + 0.5.
                const auto dx = (float) x + 0.5f - centre;
                const auto dy = (float) y + 0.5f - centre;
                const auto distance = std::hypot (dx, dy);

                // Pixels at or beyond withinRadius are skipped, which leaves out a ring such as
                // the small knob's circle.
                if (distance < withinRadius && distance > best.distance)
                {
                    best.distance = distance;
                    // With y pointing down, atan2(dx, -dy) gives the angle clockwise from up. A
                    // pixel to the right gives 90°, one below gives 180°, and one to the left
                    // gives -90°, which becomes 270°.
                    best.degreesClockwiseFromUp = juce::radiansToDegrees (std::atan2 (dx, -dy));
                    best.colour = colour;

                    if (best.degreesClockwiseFromUp < 0.0f)
                        best.degreesClockwiseFromUp += 360.0f;
                }
            }
        }

        return best;
    }

    bool sameColour (juce::Colour a, juce::Colour b)
    {
        // Unpremultiplying an edge pixel may move a channel by a step or two.
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= 3
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= 3
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= 3;
    }

    float angularDistance (float a, float b)
    {
        // For example, 359 and 1 give d = 358, and the result is min(358, 2) = 2.
        const auto d = std::fmod (std::abs (a - b), 360.0f);
        return juce::jmin (d, 360.0f - d);
    }

    // The angles grow linearly over the 288° arc from 216°: at 0.25, 216 + 0.25 × 288 = 288°, and
    // at 0.5, 360° wraps to 0°.
    const struct { double proportion; float degrees; } pointerAngles[] {
        { 0.0, 216.0f }, { 0.25, 288.0f }, { 0.5, 0.0f }, { 1.0, 144.0f },
    };
}

//==============================================================================
TEST (LookAndFeel, LargePointerAtMinimumMiddleAndMaximum)
{
    Editor::LargeSliderLookAndFeel lookAndFeel;

    for (const auto& c : pointerAngles)
    {
        // Only the pointer is drawn: its far end lies L + 2 = 82.51 from the centre.
        const auto end = findFarEnd (renderKnob (lookAndFeel, 166, c.proportion), 1000.0f);

        EXPECT_LT (angularDistance (end.degreesClockwiseFromUp, c.degrees), 2.0f) << c.proportion;
        EXPECT_NEAR (end.distance, 82.51f, 1.0f) << c.proportion;
        EXPECT_TRUE (sameColour (end.colour, juce::Colour (0xffededed))) << c.proportion << " " << end.colour.toString();
    }
}

TEST (LookAndFeel, SmallPointerAtMinimumMiddleAndMaximum)
{
    Editor::SmallSliderLookAndFeel lookAndFeel;

    // Drawn large enough to tell the pointer (far end 0.85 r + 2 = 53) from the circle (r - 1 = 59).
    for (const auto& c : pointerAngles)
    {
        // At 120 px, the 56 px limit lies between the pointer's far end (53) and the circle (59).
        const auto end = findFarEnd (renderKnob (lookAndFeel, 120, c.proportion), 56.0f);

        EXPECT_LT (angularDistance (end.degreesClockwiseFromUp, c.degrees), 2.0f) << c.proportion;
        EXPECT_NEAR (end.distance, 53.0f, 1.0f) << c.proportion;
        EXPECT_TRUE (sameColour (end.colour, juce::Colours::white)) << c.proportion << " " << end.colour.toString();
    }
}

TEST (LookAndFeel, SmallKnobCircleIsInsetByOnePixel)
{
    Editor::SmallSliderLookAndFeel lookAndFeel;
    // 38 px is the size of the editor's small knobs.
    const auto image = renderKnob (lookAndFeel, 38, 0.0);

    // A circle of radius 18 about (19, 19), one pixel wide; nothing between it and the pointer's side.
    for (const auto point : { juce::Point<int> (19, 1), juce::Point<int> (36, 19), juce::Point<int> (19, 36), juce::Point<int> (1, 19) })
        EXPECT_GT (image.getPixelAt (point.x, point.y).getAlpha(), 100) << point.toString();

    // At proportion 0 the pointer aims toward the lower left (216°). These points to the right,
    // below and above the centre lie off both the circle and the pointer, so they must stay
    // transparent.
    for (const auto point : { juce::Point<int> (30, 19), juce::Point<int> (19, 30), juce::Point<int> (19, 8) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y).getAlpha(), 0) << point.toString();
}

TEST (LookAndFeel, EditorKnobsUseTheirOwnClassesAndColours)
{
    EditorHarness h;

    for (const auto& spec : controlSpecs)
    {
        auto& lf = h.knob (spec.id).getLookAndFeel();
        const auto large = juce::String (spec.id) == "speed" || juce::String (spec.id) == "refresh";

        EXPECT_EQ (dynamic_cast<Editor::LargeSliderLookAndFeel*> (&lf) != nullptr, large) << spec.id;
        EXPECT_EQ (dynamic_cast<Editor::SmallSliderLookAndFeel*> (&lf) != nullptr, ! large) << spec.id;
        // All large knobs share the speed knob's object, and all small knobs share the depth
        // knob's.
        EXPECT_EQ (&lf, &h.knob (large ? "speed" : "depth").getLookAndFeel()) << spec.id;

        auto& labelLf = h.label (spec.id).getLookAndFeel();
        EXPECT_NE (dynamic_cast<Editor::LargeLabelLookAndFeel*> (&labelLf), nullptr) << spec.id;
        // Every label, small ones included, uses the same LargeLabelLookAndFeel object as the
        // speed label.
        EXPECT_EQ (&labelLf, &h.label ("speed").getLookAndFeel()) << spec.id;
    }

    // The switch keeps the default look-and-feel.
    EXPECT_EQ (&h.onButton().getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

TEST (LookAndFeel, ConstructorsSetTheirColours)
{
    const juce::Colour transparentWhite (0x00ffffff);
    const struct { int id; juce::Colour colour; } sliderColours[] {
        { juce::Slider::thumbColourId, juce::Colour (0xffffffff) },
        { juce::Slider::rotarySliderOutlineColourId, transparentWhite },
        { juce::Slider::rotarySliderFillColourId, transparentWhite },
    };
    const struct { int id; juce::Colour colour; } labelColours[] {
        { juce::Label::textColourId, juce::Colour (0xff000000) },
        { juce::Label::outlineColourId, transparentWhite },
        { juce::Label::backgroundColourId, transparentWhite },
        { juce::Label::outlineWhenEditingColourId, transparentWhite },
    };

    Editor::LargeSliderLookAndFeel largeSlider;
    Editor::SmallSliderLookAndFeel smallSlider;
    Editor::LargeLabelLookAndFeel largeLabel;
    Editor::SmallLabelLookAndFeel smallLabel;
    // An unmodified LookAndFeel_V4 gives the reference for colours the constructors leave alone.
    const juce::LookAndFeel_V4 plain;

    for (auto* lf : std::initializer_list<juce::LookAndFeel*> { &largeSlider, &smallSlider })
        for (const auto& c : sliderColours)
            EXPECT_EQ (lf->findColour (c.id), c.colour) << std::hex << c.id;

    for (auto* lf : std::initializer_list<juce::LookAndFeel*> { &largeLabel, &smallLabel })
        for (const auto& c : labelColours)
            EXPECT_EQ (lf->findColour (c.id), c.colour) << std::hex << c.id;

    // Everything else is the dark default scheme.
    EXPECT_EQ (largeLabel.findColour (juce::TextEditor::backgroundColourId), plain.findColour (juce::TextEditor::backgroundColourId));
}

TEST (LookAndFeel, SliderColoursChangeNothingInTheDrawing)
{
    Editor::LargeSliderLookAndFeel lookAndFeel;
    const auto before = renderKnob (lookAndFeel, 166, 0.3);

    // Sets strong colours on all three slider ids; the comparison below shows the drawing does not
    // use them.
    lookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colours::red);
    lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::green);
    lookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::blue);

    EXPECT_EQ (maxDifference (before, renderKnob (lookAndFeel, 166, 0.3), { 0, 0, 166, 166 }), 0);
}

TEST (LookAndFeel, KnobLayoutIsTheFrameworksOwn)
{
    Editor::LargeSliderLookAndFeel large;
    Editor::SmallSliderLookAndFeel small;
    juce::LookAndFeel_V4 plain;

    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setSize (166, 166);

    for (auto* lf : std::initializer_list<juce::LookAndFeel_V4*> { &large, &small })
    {
        const auto layout = lf->getSliderLayout (knob);
        EXPECT_EQ (layout.sliderBounds, plain.getSliderLayout (knob).sliderBounds);
        // The whole component is the slider, and with NoTextBox the text box area is empty.
        EXPECT_EQ (layout.sliderBounds, knob.getLocalBounds());
        EXPECT_TRUE (layout.textBoxBounds.isEmpty());
    }
}

TEST (LookAndFeel, LabelTextEditorsAreCentredFilledAndUnoutlined)
{
    Editor::LargeLabelLookAndFeel large;
    Editor::SmallLabelLookAndFeel small;

    for (auto* lf : std::initializer_list<juce::LookAndFeel*> { &large, &small })
    {
        juce::TextEditor textEditor;
        textEditor.setLookAndFeel (lf);
        textEditor.setSize (60, 20);
        // The colours are set on the text editor itself, so the test sees whether the
        // look-and-feel draws with them.
        textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::orange);
        textEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::blue);
        textEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::blue);
        // The editor is not centred beforehand, so any centring seen afterwards comes from
        // fillTextEditorBackground.
        ASSERT_NE (textEditor.getJustificationType(), juce::Justification::centred);

        juce::Image image (juce::Image::ARGB, 60, 20, true);
        {
            juce::Graphics g (image);
            lf->fillTextEditorBackground (g, 60, 20, textEditor);
        }

        EXPECT_EQ (textEditor.getJustificationType(), juce::Justification::centred);
        // The bottom row is plain orange, with no line drawn along it.
        EXPECT_EQ (image.getPixelAt (30, 19), juce::Colours::orange) << "a plain fill, no line along the bottom";

        juce::Image outline (juce::Image::ARGB, 60, 20, true);
        {
            juce::Graphics g (outline);
            lf->drawTextEditorOutline (g, 60, 20, textEditor);
        }

        // Corners, the middle of the bottom edge and the right edge stay fully transparent: no
        // outline is drawn.
        for (const auto point : { juce::Point<int> (0, 0), juce::Point<int> (30, 19), juce::Point<int> (59, 10) })
            EXPECT_EQ (outline.getPixelAt (point.x, point.y).getAlpha(), 0);

        // In an alert window: the background colour over the whole area, no outline line at the bottom.
        juce::AlertWindow alert ("", "", juce::MessageBoxIconType::NoIcon);
        // Makes the text editor a child of an AlertWindow, where the same plain fill over the
        // whole area is expected.
        alert.addAndMakeVisible (textEditor);
        juce::Image inAlert (juce::Image::ARGB, 60, 20, true);
        {
            juce::Graphics g (inAlert);
            lf->fillTextEditorBackground (g, 60, 20, textEditor);
        }

        EXPECT_EQ (inAlert.getPixelAt (30, 19), juce::Colours::orange);
        EXPECT_EQ (inAlert.getPixelAt (0, 0), juce::Colours::orange);
        // The text editor is detached from the alert and from the look-and-feel before all three
        // go out of scope at the end of the loop body.
        alert.removeChildComponent (&textEditor);
        textEditor.setLookAndFeel (nullptr);
    }
}
