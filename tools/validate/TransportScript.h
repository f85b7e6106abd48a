#pragma once

#include "tools/host/HostPlayHead.h"

namespace morvane::validate
{

//==============================================================================
/**
    The host's transport as a run of segments: tempo held, ramped or jumped
    anywhere between 20 and 999 BPM, the transport stopped and started again
    (sometimes from the top), and now and then no tempo at all; or one fall
    of the tempo, to 20 BPM or below.

    Moved on by the audio thread before each block, so the same seed gives the
    same transport at the same sample, whatever happens on other threads.
*/
class TransportScript
{
public:
    static constexpr double lowestTempo = 20.0, highestTempo = 999.0;

    TransportScript (juce::int64 seed, double sampleRate);

    /** Instead of random segments: playing throughout, the tempo moving
        linearly from `from` to `to` over `seconds`, then held at `to`. */
    static TransportScript falling (double from, double to, double seconds, double sampleRate);

    /** Sets the play head for the next block of numSamples. */
    void beforeBlock (morvane::host::HostPlayHead&, int numSamples);

    /** The tempo the plug-in is told for the block (120 when none is told). */
    double getEffectiveTempo() const noexcept   { return hasTempo ? tempo : 120.0; }
    bool isPlaying() const noexcept             { return playing; }
    juce::String describe() const;

    int getTempoChanges() const noexcept        { return tempoChanges; }
    int getTransportChanges() const noexcept    { return transportChanges; }

private:
    enum class Segment { hold, ramp, jump, stop, noTempo };

    void startSegment();
    double randomTempo();

    juce::Random random;
    const double sampleRate;

    Segment segment = Segment::hold;
    juce::int64 remaining = 0, length = 1;
    double tempo = 120.0, rampFrom = 120.0, rampTo = 120.0;
    bool playing = true, hasTempo = true, rewind = false, scripted = false;

    int tempoChanges = 0, transportChanges = 0;
};

} // namespace morvane::validate
