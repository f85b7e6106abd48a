#pragma once

#include <juce_core/juce_core.h>

#include <array>

//==============================================================================
// Parameter ids (also the keys of the saved state) and the names hosts show.
extern const juce::String onParamID;
extern const juce::String onParamName;
extern const juce::String speedParamID;
extern const juce::String speedParamName;
extern const juce::String refreshParamID;
extern const juce::String refreshParamName;
extern const juce::String depthParamID;
extern const juce::String depthParamName;
extern const juce::String shapeParamID;
extern const juce::String shapeParamName;
extern const juce::String offsetParamID;
extern const juce::String offsetParamName;
extern const juce::String sliceParamID;
extern const juce::String sliceParamName;
extern const juce::String inputParamID;
extern const juce::String inputParamName;
extern const juce::String mixParamID;
extern const juce::String mixParamName;
extern const juce::String outputParamID;
extern const juce::String outputParamName;

/** Version hint of every parameter's juce::ParameterID. */
inline constexpr int parameterVersionHint = 1;

//==============================================================================
/** One note division: its text and its length in beats (quarter notes). */
struct NoteDivision
{
    const char* text;
    float beats;
};

/** The note divisions that "speed" and "refresh" index, shortest first.
    The one table of texts and lengths: the parameters' choices, the engine's
    lengths and the editor's label conversions all read it. */
inline constexpr std::array<NoteDivision, 20> noteDivisions {{
    { "1/64 T", 1.0f / 24.0f }, { "1/64", 1.0f / 16.0f }, { "1/64 D", 3.0f / 32.0f },
    { "1/32 T", 1.0f / 12.0f }, { "1/32", 1.0f / 8.0f },  { "1/32 D", 3.0f / 16.0f },
    { "1/16 T", 1.0f / 6.0f },  { "1/16", 1.0f / 4.0f },  { "1/16 D", 3.0f / 8.0f },
    { "1/8 T",  1.0f / 3.0f },  { "1/8",  1.0f / 2.0f },  { "1/8 D",  3.0f / 4.0f },
    { "1/4 T",  2.0f / 3.0f },  { "1/4",  1.0f },         { "1/4 D",  3.0f / 2.0f },
    { "1/2 T",  4.0f / 3.0f },  { "1/2",  2.0f },         { "1/2 D",  3.0f },
    { "1 BAR",  4.0f },         { "2 BARS", 8.0f },
}};

inline constexpr int numNoteDivisions = (int) noteDivisions.size();
