#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>

namespace morvane::host
{

//==============================================================================
/**
    A transport a test or tool drives by hand: a tempo (or none), playing or
    stopped, and a position the caller advances after each block.

    Every field is a relaxed atomic, so another thread may change the tempo or
    the transport while the audio thread reads the position. Header-only: it
    needs nothing but juce_audio_basics, so code that links the plug-in's own
    library can use it as well as the hosting library's consumers.
*/
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    HostPlayHead() = default;

    //==============================================================================
    /** A tempo in beats per minute, passed on as it is (also 0, NaN or infinite). */
    void setTempo (double newBpm) noexcept
    {
        bpm.store (newBpm, std::memory_order_relaxed);
        hasTempo.store (true, std::memory_order_relaxed);
    }

    /** The position then carries no tempo at all. */
    void clearTempo() noexcept                  { hasTempo.store (false, std::memory_order_relaxed); }

    void setPlaying (bool shouldPlay) noexcept  { playing.store (shouldPlay, std::memory_order_relaxed); }
    bool isPlaying() const noexcept             { return playing.load (std::memory_order_relaxed); }

    /** Only used to state the position in seconds and beats. */
    void setSampleRate (double newRate) noexcept { sampleRate.store (newRate, std::memory_order_relaxed); }

    /** Moves the position on by one block; a stopped transport stays where it is. */
    void advance (int numSamples) noexcept
    {
        if (isPlaying())
            timeInSamples.fetch_add (numSamples, std::memory_order_relaxed);
    }

    void rewind() noexcept                      { timeInSamples.store (0, std::memory_order_relaxed); }
    juce::int64 getTimeInSamples() const noexcept { return timeInSamples.load (std::memory_order_relaxed); }

    //==============================================================================
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto samples = getTimeInSamples();
        const auto rate = sampleRate.load (std::memory_order_relaxed);

        info.setTimeInSamples (samples);
        info.setIsPlaying (isPlaying());
        info.setTimeSignature (TimeSignature {});

        if (rate > 0.0)
            info.setTimeInSeconds ((double) samples / rate);

        if (hasTempo.load (std::memory_order_relaxed))
        {
            const auto tempo = bpm.load (std::memory_order_relaxed);
            info.setBpm (tempo);

            if (rate > 0.0 && std::isfinite (tempo) && tempo > 0.0)
            {
                const auto beats = (double) samples / rate * tempo / 60.0;
                info.setPpqPosition (beats);
                info.setPpqPositionOfLastBarStart (std::floor (beats / 4.0) * 4.0);
            }
        }

        return info;
    }

private:
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> hasTempo { true };
    std::atomic<bool> playing { true };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<juce::int64> timeInSamples { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostPlayHead)
};

} // namespace morvane::host
