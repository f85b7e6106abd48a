#pragma once

#include <juce_core/juce_core.h>

namespace morvane::validate
{

//==============================================================================
/**
    Recognises the one allocation the audio thread is allowed: the engine's
    capture buffer growing because the host tempo fell below 20 BPM.

    The processor reserves the capture buffer in prepareToPlay for the longest
    slice, "2 BARS", at 20 BPM (the slowest tempo common hosts offer), or at
    the engine's tempo of that moment (the last host tempo it took over) if
    that is slower. From 20 BPM up every slice fits, so no growth is excused
    there. Below it, when a new period starts with a slice longer than
    anything allocated so far, the buffer grows on the audio thread, keeping
    the output exact; that growth is excused, and nothing else is: an
    allocation counts as that growth only when its size is exactly the
    framework buffer's size for a slice of some note division at the tempo the
    engine had at the restart, that tempo is below 20 BPM, and the size
    exceeds the reserve and every growth excused since the preparation.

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

    /** Below this tempo a restart may grow the capture buffer. */
    static constexpr double slowestReservedTempo = 20.0;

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
