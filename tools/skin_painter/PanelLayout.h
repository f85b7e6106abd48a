#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

//==============================================================================
/** Where the panel art sits, in window coordinates (the pictures are drawn at
    four times this size). The knob centres are the centres of the editor's knob
    rectangles, so the drawn bodies line up with the controls placed over them.
*/
namespace PanelLayout
{
    constexpr int windowWidth  = 800;
    constexpr int windowHeight = 500;
    constexpr int pictureScale = 4;

    enum class KnobKind
    {
        platter,     // large record platter
        black,       // small black knob
        blue         // small blue knob in the bottom row
    };

    struct KnobSpot
    {
        const char* caption;
        KnobKind kind;
        float centreX, centreY;
        float captionTop, captionBottom;   // cap height band of the caption
    };

    constexpr std::array<KnobSpot, 9> knobs
    {{
        { "SPEED",   KnobKind::platter, 148.0f, 232.0f, 357.0f, 371.0f },
        { "REFRESH", KnobKind::platter, 652.0f, 232.0f, 357.0f, 371.0f },
        { "DEPTH",   KnobKind::black,   353.0f, 248.0f, 276.0f, 284.0f },
        { "SHAPE",   KnobKind::black,   448.0f, 248.0f, 276.0f, 284.0f },
        { "OFFSET",  KnobKind::black,   353.0f, 328.0f, 356.0f, 364.0f },
        { "SLICE",   KnobKind::black,   448.0f, 328.0f, 356.0f, 364.0f },
        { "IN",      KnobKind::blue,     65.0f, 433.0f, 460.0f, 468.0f },
        { "MIX",     KnobKind::blue,    394.0f, 433.0f, 460.0f, 468.0f },
        { "OUT",     KnobKind::blue,    722.0f, 433.0f, 460.0f, 468.0f },
    }};

    // Platter rings, as radii from the knob centre.
    constexpr float platterLabelRadius = 25.0f;
    constexpr float platterFaceRadius  = 82.5f;
    constexpr float platterRingRadius  = 87.0f;   // blue ring from 83 to here
    constexpr float platterRimRadius   = 98.0f;

    constexpr float smallKnobRadius = 19.0f;

    // The knob rectangles are 166 and 38 wide; the pointers of the mock-up use
    // the same proportions as the plug-in's knob drawing.
    constexpr float platterPointerLength   = 83.0f * 0.97f;
    constexpr float smallKnobPointerLength = 19.0f * 0.85f;

    inline const juce::Rectangle<float> title    { 290.0f, 26.0f, 218.0f, 30.0f };
    inline const juce::Rectangle<float> subtitle { 290.0f, 65.0f, 218.0f, 12.0f };
    inline const juce::Rectangle<float> maker    {  14.0f, 24.0f, 127.0f, 12.0f };

    // The bottom row of knobs stands on its own strip from here down.
    constexpr float bottomStripTop = 386.0f;

    inline const juce::Rectangle<float> switchFace { 377.0f, 151.0f, 47.0f, 23.0f };

    // Everything that differs between the lit and unlit switch stays in here.
    inline const juce::Rectangle<int> switchArea { 360, 140, 80, 40 };
}
