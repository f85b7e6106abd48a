/*
 * A plain per-sample model of a tempo-synced slice effect. Each period records the input into
 * per-channel slice buffers and replays them through curved read positions. The replayed value is
 * driven through tanh and crossfaded with the dry input according to the slice amount, and on/off
 * fades are applied last. restart() rebuilds the slice and computes a whole-sample period that
 * carries the fraction owed by earlier periods. process() calls it lazily at the top of the first
 * sample past the period's end. Channels share one write position and one set of counters, but
 * each takes its own ramps by parity.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

//==============================================================================
/**
    A second, deliberately plain transcription of the effect's rules, written
    without looking at the product code. Tests use it to state expected samples
    where a closed form would be unreadable; the timeline tests pin it to the
    worked numbers (slice 5512, crossfade from 2535, midpoint 2756, ...).

    Besides the samples it counts reads that leave the part of the slice
    recorded so far, which the rules promise never happens.
*/
struct ModelEngine
{
    // A linear 10 ms crossfade whose position survives across calls until reset().
    struct Ramp
    {
        float rate = 44100.0f;
        int position = 0;
        bool done = false;

        // Returns a on the first call, then moves toward b by 1/length per call; on the call where
        // position reaches length it sets done, and from then on it returns b. At 44100 Hz, length
        // is 441.
        float step (float a, float b)
        {
            if (done)
                return b;

            const int length = (int) (0.01f * rate);

            if (position >= length)
            {
                done = true;
                return b;
            }

            const int t = position;
            position = t + 1;
            const float f = (float) t / (float) length;
            return (1.0f - f) * a + f * b;
        }

        void reset()
        {
            position = 0;
            done = false;
        }
    };

    //==============================================================================
    static float beatsOf (int index)
    {
        // Indices 18 and 19 are fixed at 4 and 8 beats; the others follow a pattern of three per
        // doubling.
        if (index == 18) return 4.0f;
        if (index == 19) return 8.0f;

        // Example: index 7 gives power 4 and case 1, so 0.25 beats; at 120 BPM and 44.1 kHz that
        // is 5512.5 samples, truncated to 5512. Index 16 gives 2 beats, which is 44100.
        const float power = (float) (1 << (index / 3));

        switch (index % 3)
        {
            case 0:  return power / 24.0f;
            case 1:  return power / 16.0f;
            default: return 3.0f * power / 32.0f;
        }
    }

    static constexpr int longest = 1 << 24;

    float samplesOf (int index) const { return ((60.0f / bpm) * beatsOf (index)) * rate; }

    int lengthOf (int index) const
    {
        const float samples = samplesOf (index);
        // Lengths are truncated, and anything over longest is clamped to it.
        return samples > (float) longest ? longest : (int) samples;
    }

    /** What the processor's preparation does to the engine. */
    void prepare (int channelCount, float sampleRate)
    {
        channels = channelCount;
        rate = sampleRate;
        // Clearing the carry makes the first period start on exact time.
        owed = owedAfterThisPeriod = 0.0;

        for (auto& r : ramps)
            r.rate = rate;

        restart();

        // Only the on/off fades are reset here; restart() resets ramps 0 to 5.
        if (rate > 0.0f)
            for (int r = 6; r < 10; ++r)
                ramps[r].reset();
    }

    void restart()
    {
        const int ls = lengthOf (speed);

        // With no channels or a zero length, the old buffers and sliceLength are kept and only
        // zeroed.
        if (channels > 0 && ls > 0)
        {
            slice.assign ((size_t) channels, std::vector<float> ((size_t) ls, 0.0f));
            sliceLength = ls;
        }
        else
        {
            for (auto& channel : slice)
                std::fill (channel.begin(), channel.end(), 0.0f);
        }

        write = 0;

        // Whole-sample periods, each also paying what the ones before it owed.
        const float exact = samplesOf (refresh);

        if (exact > (float) longest)
        {
            period = longest;
            owedAfterThisPeriod = 0.0;
        }
        else
        {
            // Example: 5167.97 gives period 5167 with 0.97 owed, then 5168.94 gives 5168 with 0.94
            // owed. A capped period drops the carry entirely.
            const double due = (double) exact + owed;
            period = (int) due;
            owedAfterThisPeriod = due - (double) period;
        }

        counter = 0;
        waited = 0;

        // The on/off fades (6 to 9) are deliberately not reset, so they run across period
        // restarts.
        for (int r = 0; r < 6; ++r)
            ramps[r].reset();
    }

    // x is folded into [0, 0.5). Inverted swaps the weights of the square and fifth-power terms.
    // Example: depth 100, shape 0, x 0.25 gives 2 × 0.0625 = 0.125.
    float curve (float x, bool inverted) const
    {
        if (x >= 0.5f)
            x = x - 0.5f;

        float s = shape / 100.0f;

        if (inverted)
            s = 1.0f - s;

        const float d = depth / 100.0f * 0.5f + 0.5f;
        return d * ((1.0f - s) * 2.0f * x * x + s * 16.0f * x * x * x * x * x) + (1.0f - d) * x;
    }

    // Linear interpolation between floor and ceil. Reads below 0 or with a ceil past write are
    // counted and return 0; the current sample is stored before any read, so ceil == write is
    // allowed.
    float read (float x, int n, int ch)
    {
        if (x >= (float) n)
            x = x - (float) n;

        int i0 = (int) std::floor (x);
        int i1 = (int) std::ceil (x);

        if (i0 >= n) i0 -= n;
        if (i1 >= n) i1 -= n;

        if (i0 < 0 || i1 > write)
        {
            ++readsOutsideRecording;
            return 0.0f;
        }

        const auto& s = slice[(size_t) ch];
        return s[(size_t) i0] + (s[(size_t) i1] - s[(size_t) i0]) * (x - (float) i0);
    }

    void process (juce::AudioBuffer<float>& wet, float hostTempo, bool playing)
    {
        // A stopped transport leaves the buffer untouched and starts a fresh, unowed period.
        if (! playing)
        {
            owed = owedAfterThisPeriod = 0.0;
            restart();
            return;
        }

        // Tempos are compared in truncated hundredths: 120.009 and 120.004 are both 12000, so no
        // change is seen.
        const int hundredths = (int) (hostTempo * 100.0f);
        static const float drive = std::pow (10.0f, 0.15f);

        for (int i = 0; i < wet.getNumSamples(); ++i)
        {
            if (counter >= period)
            {
                owed = owedAfterThisPeriod;
                restart();
            }

            if ((int) (bpm * 100.0f) != hundredths)
            {
                bpm = hostTempo;

                // A period with no sample played yet starts over at the new tempo.
                if (counter == 0)
                    restart();
            }

            const int ls = sliceLength;
            const int w = write;
            // The last slot is never written, so recording covers W 0 to ls - 2.
            bool recording = w < ls - 1;
            // Example: offset 50 at period 44100 gives a wait of 22049.5, so samples with waited 0
            // to 22049 pass dry and recording starts at 22050.
            const float wait = (float) (period - 1) * (offset / 100.0f);

            if (wait > (float) waited)
            {
                recording = false;
                ++waited;
            }

            for (int ch = 0; ch < wet.getNumChannels(); ++ch)
            {
                // Channel 0 uses the even ramps and channel 1 the odd ones.
                const int k = ch & 1;
                const float x = wet.getSample (ch, i);
                float o = x;

                if (recording)
                {
                    slice[(size_t) ch][(size_t) w] = x;

                    const float lf = (float) ls;
                    const float h = lf * 0.5f;
                    const float a = (float) w / lf;

                    // In the first half the read trails w by curve × h × factor, where factor runs
                    // from 0.4 to 0.7 with shape. In the second half it is frozen at the 0.4999
                    // point.
                    float r1 = a < 0.5f ? read ((float) w - curve (a, true) * h * (shape / 100.0f * 0.3f + 0.4f), ls, ch)
                                        : read (lf * 0.4999f - curve (0.4999f, true) * h * 0.7f, ls, ch);
                    const float r2 = a < 0.5f ? slice[(size_t) ch][0]
                                              : read (curve (a, false) * h, ls, ch);

                    // The motion crossfade starts 5 ms before the midpoint: (int)(2756 - 220.5) =
                    // 2535. It steps only on recorded samples.
                    if (w >= (int) (h - rate * 0.005f))
                        r1 = ramps[k].step (r1, r2);

                    const float y = std::tanh (drive * r1);

                    const float e = lf * 0.5f;
                    // Example: slice 50 at ls 5512 gives e 2756 and f 1378, so W < 1378 is dry;
                    // slice -50 is dry from W 4134.
                    const float f = (float) (int) ((1.0f - std::abs (sliceAmount) / 100.0f) * e);
                    const bool dry = sliceAmount > 0.005f ? (float) w < e - f : (float) w >= f + e;

                    // Each zone keeps its own ramp, and neither resets the other within a period,
                    // so re-entering a zone whose ramp is done jumps straight to its target.
                    o = dry ? ramps[4 + k].step (y, x) : ramps[2 + k].step (x, y);
                }

                if (on)
                {
                    o = ramps[6 + k].step (0.0f, o);
                    // Resetting both fade-out ramps each sample makes a later switch-off start
                    // from the full level, even in the middle of a fade-in.
                    ramps[8].reset();
                    ramps[9].reset();
                }
                else
                {
                    o = ramps[8 + k].step (o, 0.0f);
                    ramps[6].reset();
                    ramps[7].reset();
                }

                wet.setSample (ch, i, o);
            }

            // The write position and counter advance once per sample, shared by all channels.
            if (recording)
                ++write;

            ++counter;
        }
    }

    //==============================================================================
    float rate = 44100.0f;
    float bpm = 120.0f;
    int channels = 0;

    bool on = true;
    int speed = 7, refresh = 16;
    float depth = 100.0f, shape = 50.0f, offset = 0.0f, sliceAmount = 0.0f;

    std::vector<std::vector<float>> slice;
    int sliceLength = 0, write = 0, period = 0, counter = 0, waited = 0;
    // owed is what the current period paid; owedAfterThisPeriod is passed on at the next restart.
    double owed = 0.0, owedAfterThisPeriod = 0.0;
    Ramp ramps[10];

    // Counts reads that fell outside the part of the slice recorded so far.
    int readsOutsideRecording = 0;
};
