#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

//==============================================================================
/** The editor's control rectangles in window coordinates: what the pictures
    have to line up with. Kept here rather than taken from the editor so that a
    change on either side shows up as a failure.
*/
namespace WindowLayout
{
    constexpr int pictureScale = 4;

    struct NamedRect
    {
        const char* name;
        int x, y, width, height;

        juce::Rectangle<int> inPicture() const
        {
            return juce::Rectangle<int> (x, y, width, height) * pictureScale;
        }
    };

    constexpr std::array<NamedRect, 9> valueLabels
    {{
        { "speed",   76,  88, 145, 25 },
        { "refresh", 579, 88, 145, 25 },
        { "depth",   320, 212, 64, 13 },
        { "shape",   415, 212, 64, 13 },
        { "offset",  320, 293, 64, 13 },
        { "slice",   415, 293, 64, 13 },
        { "input",   33,  397, 64, 13 },
        { "mix",     362, 397, 64, 13 },
        { "output",  690, 397, 64, 13 },
    }};

    constexpr std::array<NamedRect, 2> largeKnobs
    {{
        { "speed",   65,  149, 166, 166 },
        { "refresh", 569, 149, 166, 166 },
    }};

    constexpr std::array<NamedRect, 4> blackKnobs
    {{
        { "depth",  334, 229, 38, 38 },
        { "shape",  429, 229, 38, 38 },
        { "offset", 334, 309, 38, 38 },
        { "slice",  429, 309, 38, 38 },
    }};

    constexpr std::array<NamedRect, 3> blueKnobs
    {{
        { "input",  46,  414, 38, 38 },
        { "mix",    375, 414, 38, 38 },
        { "output", 703, 414, 38, 38 },
    }};

    constexpr NamedRect onButton { "on", 377, 151, 47, 23 };

    /** The only part of the window where the on and off pictures may differ. */
    constexpr NamedRect switchArea { "switch area", 360, 140, 80, 40 };
}
