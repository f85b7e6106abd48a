#pragma once

#include "tools/host/BlockRenderer.h"
#include "tools/host/ParameterAccess.h"
#include "tools/host/PluginLoader.h"

#include <gtest/gtest.h>

//==============================================================================
/** The built bundle these tests load. */
inline juce::File builtBundle()
{
    return juce::File (MORVANE_VST3_BUNDLE);
}

/** A fresh hosted instance of the built bundle; fails the test when it cannot load. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double sampleRate = 44100.0, int blockSize = 512)
{
    juce::String error;
    auto instance = morvane::host::loadPlugin (builtBundle(), sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}
