#pragma once

#include "Lettering.h"
#include "PanelLayout.h"

//==============================================================================
/**
    Draws the plug-in's panel: background, lettering, knob bodies and the switch.

    The pictures are drawn at PanelLayout::pictureScale times the window size.
    The switch is kept apart so that the lit and unlit pictures can be made from
    one copy of the panel and differ nowhere else.
*/
class PanelPainter
{
public:
    explicit PanelPainter (juce::Typeface::Ptr letteringTypeface);

    /** The whole panel except the switch, with the bottom-row knobs in this colour. */
    juce::Image paintPanel (juce::Colour bottomRowKnobColour) const;

    /** The switch, lit or not; draws only inside PanelLayout::switchArea. */
    void paintSwitch (juce::Image& panel, bool lit) const;

    /** For the mock-up: every pointer at mid-travel and the small knobs' rings. */
    void paintPointers (juce::Image& panel) const;

    static juce::Colour bottomRowBlue();
    static juce::Colour mockupBottomRowBlue();

private:
    struct KnobShading
    {
        juce::Colour highlight, body, shade;
    };

    static KnobShading shadingFor (juce::Colour body, float highlightAmount);

    void paintBackground (juce::Image& panel) const;
    void paintLettering (juce::Image& panel) const;
    void paintPlatter (juce::Image& panel, juce::Point<float> centre) const;
    void paintVinyl (juce::Image& panel, juce::Point<float> centre) const;
    void paintSmallKnob (juce::Image& panel, juce::Point<float> centre, const KnobShading& shading) const;
    void paintEngraved (juce::Image& panel, const juce::Path& text, juce::Colour ink) const;

    Lettering lettering;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelPainter)
};
