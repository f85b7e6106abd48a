/*
 * Drives a host play head through tempo and transport segments, either random from a seed or one
 * scripted ramp. beforeBlock, called once per block, starts a new segment when the old one's
 * samples are spent and moves a ramping tempo by the share of the segment already played. It then
 * pushes rate, play state and tempo to the play head and counts every change. A block is charged
 * in full to the segment it starts in.
 */
#include "tools/validate/TransportScript.h"

namespace morvane::validate
{

TransportScript::TransportScript (juce::int64 seed, double rate)
    : random (seed), sampleRate (rate)
{
}

TransportScript TransportScript::falling (double from, double to, double seconds, double rate)
{
    TransportScript script (0, rate);
    script.scripted = true;
    script.segment = Segment::ramp;
    script.tempo = script.rampFrom = from;
    script.rampTo = to;
    script.length = script.remaining = juce::jmax ((juce::int64) 1, (juce::int64) (seconds * rate));
    return script;
}

double TransportScript::randomTempo()
{
    // One draw in six each gives exactly 20 or 999 BPM, one gives 60 to 180 BPM, and the remaining
    // three give a value anywhere in range.
    switch (random.nextInt (6))
    {
        case 0:  return lowestTempo;
        case 1:  return highestTempo;
        case 2:  return 60.0 + 120.0 * random.nextDouble();
        default: return lowestTempo + (highestTempo - lowestTempo) * random.nextDouble();
    }
}

void TransportScript::startSegment()
{
    const int pick = random.nextInt (100);
    segment = pick < 30 ? Segment::hold
            : pick < 60 ? Segment::ramp
            : pick < 80 ? Segment::jump
            : pick < 95 ? Segment::stop
                        : Segment::noTempo;

    // 5 ms to 2 s.
    length = remaining = juce::jmax ((juce::int64) 1, (juce::int64) ((0.005 + 2.0 * std::pow (random.nextDouble(), 2.0)) * sampleRate));
    rampFrom = tempo;
    rampTo = randomTempo();
    rewind = random.nextInt (4) == 0;

    if (segment == Segment::jump)
    {
        tempo = rampTo;
        ++tempoChanges;
    }
}

void TransportScript::beforeBlock (morvane::host::HostPlayHead& playHead, int numSamples)
{
    if (remaining <= 0 && scripted)
    {
        // A scripted ramp ends short of rampTo; snapping to it counts as one more change.
        if (segment == Segment::ramp && tempo != rampTo)
            ++tempoChanges;

        segment = Segment::hold;
        tempo = rampTo;
    }
    else if (remaining <= 0)
    {
        startSegment();
    }

    const bool shouldPlay = segment != Segment::stop;
    const bool shouldHaveTempo = segment != Segment::noTempo;

    if (segment == Segment::ramp)
    {
        // E.g. a length of 1000 and remaining 750 give progress 0.25, so a ramp from 120 to 20 BPM
        // is told 95 BPM.
        const auto progress = 1.0 - (double) remaining / (double) length;
        const auto next = rampFrom + (rampTo - rampFrom) * progress;

        if (next != tempo)
            ++tempoChanges;

        tempo = next;
    }

    if (shouldPlay != playing)
    {
        ++transportChanges;

        if (shouldPlay && rewind)
            playHead.rewind();
    }

    playing = shouldPlay;
    hasTempo = shouldHaveTempo;

    playHead.setSampleRate (sampleRate);
    playHead.setPlaying (playing);

    if (hasTempo)
        playHead.setTempo (tempo);
    else
        playHead.clearTempo();

    remaining -= numSamples;
}

juce::String TransportScript::describe() const
{
    return (hasTempo ? juce::String (tempo, 3) + " BPM" : juce::String ("no tempo (120 BPM)"))
         + (playing ? ", playing" : ", stopped");
}

} // namespace morvane::validate
