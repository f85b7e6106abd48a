#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A stereo drum loop (kick, snare, closed and open hats) of a few bars at the
    given tempo, the same samples on every run. */
juce::AudioBuffer<float> makeTestLoop (double sampleRate, double bpm, int numBars = 4);
