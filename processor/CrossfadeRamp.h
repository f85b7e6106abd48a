#pragma once

//==============================================================================
/** A linear crossfade of a fixed duration, counted in samples.

    The first step after a reset returns the start value; after L blending
    steps (L = seconds x sampleRate, truncated) every step returns the end value.
*/
class CrossfadeRamp
{
public:
    float sampleRate = 44100.0f;
    float seconds = 0.01f;
    int position = 0;
    bool done = false;

    /** Length in samples. An unusable rate (zero, negative, not finite, or so
        large that the length leaves int's range) gives 0: the ramp jumps. */
    int length() const noexcept
    {
        const float samples = seconds * sampleRate;
        return (samples >= 0.0f && samples < 2.0e9f) ? (int) samples : 0;
    }

    float step (float a, float b) noexcept
    {
        if (done)
            return b;

        const int L = length();

        if (position >= L)
        {
            done = true;
            return b;
        }

        const int t = position;
        position = t + 1;
        const float f = (float) t / (float) L;
        return (1.0f - f) * a + f * b;
    }

    void reset() noexcept
    {
        position = 0;
        done = false;
    }
};
