#pragma once

#include <juce_core/juce_core.h>

namespace morvane::validate
{

//==============================================================================
/**
    Recognises the one allocation the audio thread is allowed: the engine's
    capture buffer growing because the host tempo fell.

    The processor reserves the capture buffer in prepareToPlay for the longest
    slice, "2 BARS", at the engine's tempo of that moment (the last host tempo
    it took over). A slower tempo lengthens every slice; when a new period
    starts with a slice longer than anything allocated so far, the buffer
    grows there, on the audio thread. Memory for the slowest tempo a host may
    send cannot sensibly be held in advance (at 192 kHz and 20 BPM two bars
    take some 37 MB), so that growth is excused, and nothing else is: an
    allocation counts as that growth only when its size is exactly the
    framework buffer's size for a slice of some note division at the tempo the
    engine had at the restart, larger than the reserve and than every growth
    excused since the preparation.

    One per hosted instance, fed in the order the instance sees things.
*/
class CaptureGrowth
{
public:
    CaptureGrowth() = default;

    /** The instance was (re)prepared. */
    void prepared (double sampleRate, int numChannels);

    /** Whether an allocation of this many bytes, made during the block whose
        transport is given, is the capture buffer growing; remembers it if so.
        Call before blockDone for the same block. */
    bool excuses (size_t bytes, double blockTempo, bool blockPlaying);

    /** The block is over: the engine took over its tempo if it played any samples. */
    void blockDone (double blockTempo, bool blockPlaying, int numSamples);

    /** What the instance's engine is thought to hold, for a failure message. */
    juce::String describe() const;

    int getExcused() const noexcept { return excused; }

    /** The framework buffer's allocation for this many channels and samples. */
    static size_t bufferBytes (int numChannels, int numSamples) noexcept;

    /** The engine's slice length for a note division, in its own float arithmetic. */
    static int sliceLength (int divisionIndex, double tempo, double sampleRate) noexcept;

private:
    double sampleRate = 44100.0;
    int numChannels = 2;
    double engineTempo = 120.0;   // the tempo of a fresh engine
    double reserveTempo = 120.0;
    size_t largestSoFar = 0;
    int excused = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureGrowth)
};

} // namespace morvane::validate
