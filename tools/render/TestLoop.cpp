#include "tools/render/TestLoop.h"

#include <cmath>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr int stepsPerBar = 16;

    enum class Drum { kick, snare, closedHat, openHat };

    /** One bar in sixteenths: the drum and its velocity per hit. */
    struct Hit { int step; Drum drum; float velocity; };

    constexpr Hit groove[] {
        { 0,  Drum::kick, 1.0f },      { 7,  Drum::kick, 0.55f },   { 8,  Drum::kick, 0.9f },    { 10, Drum::kick, 0.8f },
        { 4,  Drum::snare, 0.9f },     { 12, Drum::snare, 0.95f },  { 15, Drum::snare, 0.25f },
        { 0,  Drum::closedHat, 0.6f }, { 2,  Drum::closedHat, 0.4f }, { 4, Drum::closedHat, 0.6f }, { 6, Drum::closedHat, 0.4f },
        { 8,  Drum::closedHat, 0.6f }, { 10, Drum::closedHat, 0.4f }, { 12, Drum::closedHat, 0.6f },
        { 14, Drum::openHat, 0.5f },
    };

    /** Hats sit a little right, the snare a little left. */
    void panOf (Drum drum, float& left, float& right)
    {
        switch (drum)
        {
            case Drum::kick:      left = 1.0f;  right = 1.0f;  return;
            case Drum::snare:     left = 1.0f;  right = 0.8f;  return;
            case Drum::closedHat:
            case Drum::openHat:   left = 0.7f;  right = 1.0f;  return;
        }
    }

    double lengthOf (Drum drum)
    {
        switch (drum)
        {
            case Drum::kick:      return 0.45;
            case Drum::snare:     return 0.3;
            case Drum::closedHat: return 0.08;
            case Drum::openHat:   return 0.4;
        }

        return 0.0;
    }

    /** One sample of a drum, t seconds after its start. Noise comes from the
        caller's generator, so hits draw it in a fixed order. */
    double voice (Drum drum, double t, juce::Random& random, double& lastNoise)
    {
        const double noise = random.nextDouble() * 2.0 - 1.0;
        const double highNoise = 0.5 * (noise - lastNoise); // first difference: the hiss of a hat
        lastNoise = noise;

        switch (drum)
        {
            case Drum::kick:
            {
                // 150 Hz falling to 50 Hz: the phase is the integral of that pitch.
                const double phase = twoPi * (50.0 * t + 100.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
                return std::sin (phase) * std::exp (-t / 0.25) + 0.3 * noise * std::exp (-t / 0.002);
            }
            case Drum::snare:
                return 0.5 * std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.06) + 0.6 * noise * std::exp (-t / 0.1);
            case Drum::closedHat:
                return highNoise * std::exp (-t / 0.02);
            case Drum::openHat:
                return highNoise * std::exp (-t / 0.12);
        }

        return 0.0;
    }
}

juce::AudioBuffer<float> makeTestLoop (double sampleRate, double bpm, int numBars)
{
    const double stepSeconds = 60.0 / bpm / 4.0;
    const int length = (int) std::ceil (numBars * stepsPerBar * stepSeconds * sampleRate);

    juce::AudioBuffer<float> loop (2, length);
    loop.clear();

    juce::Random random (0x6d6f7276); // fixed: the loop is the same on every run

    for (int bar = 0; bar < numBars; ++bar)
    {
        for (const auto& hit : groove)
        {
            const int start = (int) std::lround ((bar * stepsPerBar + hit.step) * stepSeconds * sampleRate);
            const int hitLength = juce::jmin ((int) (lengthOf (hit.drum) * sampleRate), length - start);
            float left = 1.0f, right = 1.0f;
            panOf (hit.drum, left, right);
            double lastNoise = 0.0;

            for (int i = 0; i < hitLength; ++i)
            {
                const auto v = (float) (hit.velocity * voice (hit.drum, i / sampleRate, random, lastNoise));
                loop.addSample (0, start + i, left * v);
                loop.addSample (1, start + i, right * v);
            }
        }
    }

    if (const auto peak = loop.getMagnitude (0, length); peak > 0.0f)
        loop.applyGain (0.7f / peak);

    return loop;
}
