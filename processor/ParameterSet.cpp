/*
 * Defines the global id and name strings that the parameter layout, the listener table and the
 * saved state all use.
 */
#include "processor/ParameterSet.h"

// Defined in table order, each id before its name: static initialisation
// builds them before any processor exists.
const juce::String onParamID      { "on" };
// A name only labels the parameter for hosts; changing one leaves saved states readable.
const juce::String onParamName    { "On" };
// An id is the key a restore matches children by: renaming one makes states saved under the old id
// read as lacking it, so that parameter keeps its current value.
const juce::String speedParamID   { "speed" };
const juce::String speedParamName { "Speed" };
const juce::String refreshParamID   { "refresh" };
const juce::String refreshParamName { "Refresh" };
const juce::String depthParamID   { "depth" };
const juce::String depthParamName { "Depth" };
const juce::String shapeParamID   { "shape" };
const juce::String shapeParamName { "Shape" };
const juce::String offsetParamID   { "offset" };
const juce::String offsetParamName { "Offset" };
const juce::String sliceParamID   { "slice" };
const juce::String sliceParamName { "Slice" };
const juce::String inputParamID   { "input" };
const juce::String inputParamName { "Input" };
const juce::String mixParamID     { "mix" };
const juce::String mixParamName   { "Mix" };
const juce::String outputParamID   { "output" };
const juce::String outputParamName { "Output" };
