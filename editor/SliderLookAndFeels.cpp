#include "editor/MorvaneAudioProcessorEditor.h"

namespace
{
    /** The knob's colours; the drawing below fixes its own, so these change nothing visible. */
    void setKnobColours (juce::LookAndFeel& lookAndFeel)
    {
        lookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colours::white);
        lookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
        lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);
    }

    /** Half the smaller side, each half an integer division. */
    double knobRadius (int width, int height)
    {
        return (double) juce::jmin (width / 2, height / 2);
    }

    /** Turns a pointer drawn upright above the origin to the value's angle about the knob's centre. */
    juce::AffineTransform pointerTransform (int x, int y, int width, int height, float sliderPosProportional,
                                            float rotaryStartAngle, float rotaryEndAngle)
    {
        const auto centreX = (float) width * 0.5f + (float) x;
        const auto centreY = (float) height * 0.5f + (float) y;
        const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

        return juce::AffineTransform::rotation (angle).translated (centreX, centreY);
    }

    /** The framework's own layout: for a rotary knob without text box, its whole bounds. */
    juce::Slider::SliderLayout knobLayout (juce::LookAndFeel_V4& lookAndFeel, juce::Slider& slider)
    {
        return lookAndFeel.LookAndFeel_V2::getSliderLayout (slider);
    }
}

//==============================================================================
MorvaneAudioProcessorEditor::LargeSliderLookAndFeel::LargeSliderLookAndFeel()
{
    setKnobColours (*this);
}

void MorvaneAudioProcessorEditor::LargeSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                           float sliderPosProportional, float rotaryStartAngle,
                                                                           float rotaryEndAngle, juce::Slider&)
{
    // A light bar over the black face, from the centre label's edge to the blue ring.
    const auto pointerLength = (float) (knobRadius (width, height) * (double) 0.97f);

    juce::Path pointer;
    pointer.addRoundedRectangle (-2.0f, -pointerLength - 2.0f, 4.0f, pointerLength * 0.75f, 1.0f, 1.0f, true, true, true, true);
    pointer.applyTransform (pointerTransform (x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle));

    g.setColour (juce::Colour::fromString ("FFEDEDED"));
    g.fillPath (pointer);
}

juce::Slider::SliderLayout MorvaneAudioProcessorEditor::LargeSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return knobLayout (*this, slider);
}

//==============================================================================
MorvaneAudioProcessorEditor::SmallSliderLookAndFeel::SmallSliderLookAndFeel()
{
    setKnobColours (*this);
}

void MorvaneAudioProcessorEditor::SmallSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                           float sliderPosProportional, float rotaryStartAngle,
                                                                           float rotaryEndAngle, juce::Slider&)
{
    // A white bar from near the centre out to a white circle just inside the disc's edge.
    const auto pointerLength = (float) (knobRadius (width, height) * (double) 0.85f);

    juce::Path pointer;
    pointer.addRoundedRectangle (-1.0f, -pointerLength - 2.0f, 2.0f, pointerLength * 0.9f, 1.0f, 1.0f, true, true, true, true);
    pointer.applyTransform (pointerTransform (x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle));

    g.setColour (juce::Colours::white);
    g.fillPath (pointer);
    g.drawEllipse (1.0f, 1.0f, (float) (width - 2), (float) (height - 2), 1.0f);
}

juce::Slider::SliderLayout MorvaneAudioProcessorEditor::SmallSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return knobLayout (*this, slider);
}
