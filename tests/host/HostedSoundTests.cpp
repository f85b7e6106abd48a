// The built bundle, driven through JUCE's VST3 hosting, must sound exactly like
// the processor class run in-process: same input, same parameters, same
// transport, every output sample equal.

#include "tests/host/HostTestEnvironment.h"

#include "processor/MorvaneAudioProcessor.h"

#include <cmath>
#include <optional>
#include <vector>

namespace
{
    using morvane::host::HostPlayHead;

    struct Setting { const char* id; const char* text; };

    struct SoundCase
    {
        const char* name;
        int numChannels;
        double sampleRate;
        int blockSize;
        std::optional<double> tempo; // what the host reports; none: the plug-in assumes 120
        bool playing;
        std::vector<Setting> settings;
    };

    void PrintTo (const SoundCase& c, std::ostream* os) { *os << c.name; }

    /** Tones and a decaying noise burst per beat, different in each channel so
        that a swapped or shared channel shows. */
    juce::AudioBuffer<float> makeInput (int numChannels, double sampleRate, double seconds)
    {
        juce::AudioBuffer<float> input (numChannels, (int) (sampleRate * seconds));
        juce::Random random (0x5eed);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = input.getWritePointer (ch);

            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const double t = i / sampleRate;
                const double beat = std::fmod (t, 0.5);
                const double tone = 0.3 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 55.0 * ch) * t)
                                  + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 1234.5 * t);
                const double burst = 0.5 * std::exp (-beat * 30.0) * (random.nextDouble() * 2.0 - 1.0);
                samples[i] = (float) (tone + burst);
            }
        }

        return input;
    }

    /** Prepares, applies the settings the way a host does (after preparing, so
        that a hosted instance takes them at its first block), then renders. */
    juce::AudioBuffer<float> renderThrough (juce::AudioProcessor& processor, const SoundCase& c,
                                            std::optional<double> tempo, bool playing,
                                            const juce::AudioBuffer<float>& input)
    {
        const auto prepared = morvane::host::prepare (processor, c.sampleRate, c.blockSize, c.numChannels);
        EXPECT_TRUE (prepared.wasOk()) << prepared.getErrorMessage();

        for (const auto& s : c.settings)
        {
            const auto set = morvane::host::setParameterFromText (processor, s.id, s.text);
            EXPECT_TRUE (set.wasOk()) << set.getErrorMessage();
        }

        HostPlayHead playHead;
        playHead.setSampleRate (c.sampleRate);
        playHead.setPlaying (playing);

        if (tempo.has_value())
            playHead.setTempo (*tempo);
        else
            playHead.clearTempo();

        juce::AudioBuffer<float> audio (input);
        morvane::host::render (processor, audio, c.blockSize, &playHead);
        processor.releaseResources();
        processor.setPlayHead (nullptr);
        return audio;
    }

    /** Index of the first sample that differs in any channel, or -1. */
    int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return i;

        return -1;
    }

    const SoundCase soundCases[] {
        { "stereo defaults",                2, 44100.0, 512,  120.0,        true,  {} },
        { "mono defaults",                  1, 44100.0, 512,  120.0,        true,  {} },
        { "stereo slice +50, offset 50",    2, 44100.0, 512,  120.0,        true,  { { "slice", "50" }, { "offset", "50" } } },
        { "mono slice -50",                 1, 48000.0, 256,  97.5,         true,  { { "slice", "-50" } } },
        { "stereo busy, odd blocks",        2, 48000.0, 441,  133.0,        true,  { { "speed", "1/64 T" }, { "refresh", "1/32" },
                                                                                     { "depth", "60" }, { "shape", "20" } } },
        { "stereo gains and mix",           2, 44100.0, 64,   120.0,        true,  { { "input", "9" }, { "mix", "40" }, { "output", "-6.5" },
                                                                                     { "speed", "1/8 T" }, { "refresh", "1/4" } } },
        { "stereo off fades out",           2, 44100.0, 512,  120.0,        true,  { { "on", "false" } } },
        { "stereo stopped transport",       2, 44100.0, 512,  120.0,        false, { { "slice", "100" } } },
        { "stereo no tempo runs at 120",    2, 44100.0, 512,  std::nullopt, true,  { { "speed", "1/32" }, { "refresh", "1/4" } } },
        { "mono no tempo runs at 120",      1, 44100.0, 512,  std::nullopt, true,  { { "offset", "50" } } },
    };
}

//==============================================================================
class HostedSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P (HostedSound, EqualsTheInProcessProcessorSampleForSample)
{
    const auto& c = GetParam();
    const auto input = makeInput (c.numChannels, c.sampleRate, 2.3);

    auto hosted = loadBuiltPlugin (c.sampleRate, c.blockSize);
    ASSERT_NE (hosted, nullptr);
    const auto hostedOutput = renderThrough (*hosted, c, c.tempo, c.playing, input);

    // The reference gets the tempo the plug-in is meant to assume.
    MorvaneAudioProcessor reference;
    const auto referenceOutput = renderThrough (reference, c, c.tempo.value_or (120.0), c.playing, input);

    const int difference = firstDifference (hostedOutput, referenceOutput);
    EXPECT_EQ (difference, -1) << "first differing sample " << difference;

    // The comparison proves something only when the engine ran: the play head's
    // transport must have reached the plug-in.
    if (c.playing)
    {
        MorvaneAudioProcessor stopped;
        const auto stoppedOutput = renderThrough (stopped, c, c.tempo, false, input);
        EXPECT_NE (firstDifference (hostedOutput, stoppedOutput), -1);
    }

    for (int ch = 0; ch < hostedOutput.getNumChannels(); ++ch)
        for (int i = 0; i < hostedOutput.getNumSamples(); ++i)
            ASSERT_TRUE (std::abs (hostedOutput.getSample (ch, i)) <= 1.0f) << "channel " << ch << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Cases, HostedSound, ::testing::ValuesIn (soundCases),
                          [] (const auto& testInfo)
                          {
                              return juce::String (testInfo.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz"
                                                                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
                                                                   .replaceCharacter (' ', '_')
                                                                   .toStdString();
                          });

//==============================================================================
TEST (HostedBypass, PassesTheInputThrough)
{
    auto hosted = loadBuiltPlugin();
    ASSERT_NE (hosted, nullptr);
    ASSERT_TRUE (morvane::host::prepare (*hosted, 44100.0, 512, 2).wasOk());
    ASSERT_TRUE (morvane::host::setBypass (*hosted, true));

    const auto input = makeInput (2, 44100.0, 1.2);
    auto audio = input;
    HostPlayHead playHead;
    morvane::host::render (*hosted, audio, 512, &playHead);

    EXPECT_EQ (firstDifference (audio, input), -1);
}

//==============================================================================
// A constant input shows where each period records: the driven value there,
// the input (which every period's first recorded sample still is) elsewhere.
// As a host that has loaded a project, the settings reach the plug-in in a
// stopped block, then the transport plays from its first sample: a new
// instance still holds 120 BPM, yet the first period must follow the host.
TEST (HostedTempo, FirstPeriodAfterAStartFollowsTheHostTempo)
{
    const struct { double tempo; int slice, period, thirdStart; } cases[] {
        { 97.0,  14845, 29690, 59381 }, // "1/8" slices every "1/4" at 48 kHz: 29690.72 samples
        { 128.0, 11250, 22500, 45000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.tempo << " BPM");
        auto hosted = loadBuiltPlugin (48000.0, 256);
        ASSERT_NE (hosted, nullptr);
        ASSERT_TRUE (morvane::host::prepare (*hosted, 48000.0, 256, 2).wasOk());
        ASSERT_TRUE (morvane::host::setParameterFromText (*hosted, "speed", "1/8").wasOk());
        ASSERT_TRUE (morvane::host::setParameterFromText (*hosted, "refresh", "1/4").wasOk());

        HostPlayHead playHead;
        playHead.setSampleRate (48000.0);
        playHead.setTempo (c.tempo);
        playHead.setPlaying (false);
        juce::AudioBuffer<float> stopped (2, 256);
        stopped.clear();
        morvane::host::render (*hosted, stopped, 256, &playHead);

        playHead.setPlaying (true);
        juce::AudioBuffer<float> audio (2, c.thirdStart + c.slice);

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.25f, audio.getNumSamples());

        morvane::host::render (*hosted, audio, 256, &playHead);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* out = audio.getReadPointer (ch);
            const float input = out[c.period]; // a period's first sample passes the input

            for (const int start : { 0, c.period, c.thirdStart })
            {
                SCOPED_TRACE (testing::Message() << "channel " << ch << ", period from " << start);
                EXPECT_NE (out[start + 1], input) << "recording starts with the period";
                EXPECT_NE (out[start + c.slice - 2], input) << "and records slice - 1 samples";
                EXPECT_EQ (out[start + c.slice - 1], input);

                const int end = juce::jmin (start + c.period, audio.getNumSamples() - 1);

                for (int i = start + c.slice - 1; i <= end; ++i)
                {
                    ASSERT_EQ (out[i], input) << "sample " << i << ": the input passes until the next period";
                }
            }
        }
    }
}

namespace
{
    /** Plays a constant input through a hosted instance as a host that has
        loaded a project does (settings, a stopped block, then playback from
        the first sample) and returns where each record window begins: the
        output leaves the input a sample after each period starts. */
    std::vector<int> periodStarts (double rate, double tempo, const char* speed, const char* refresh, double seconds)
    {
        constexpr int block = 512;
        auto hosted = loadBuiltPlugin (rate, block);

        if (hosted == nullptr)
            return {};

        EXPECT_TRUE (morvane::host::prepare (*hosted, rate, block, 2).wasOk());
        EXPECT_TRUE (morvane::host::setParameterFromText (*hosted, "speed", speed).wasOk());
        EXPECT_TRUE (morvane::host::setParameterFromText (*hosted, "refresh", refresh).wasOk());

        HostPlayHead playHead;
        playHead.setSampleRate (rate);
        playHead.setTempo (tempo);
        playHead.setPlaying (false);
        juce::AudioBuffer<float> stopped (2, block);
        stopped.clear();
        morvane::host::render (*hosted, stopped, block, &playHead);

        playHead.setPlaying (true);
        juce::AudioBuffer<float> audio (2, (int) (seconds * rate));

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.25f, audio.getNumSamples());

        morvane::host::render (*hosted, audio, block, &playHead);

        // The last sample passes the input unless a window covers it.
        const auto* out = audio.getReadPointer (1);
        const float input = out[audio.getNumSamples() - 1];
        std::vector<int> starts { 0 };

        for (int i = 1; i + 1 < audio.getNumSamples(); ++i)
            if (out[i] == input && out[i + 1] != input)
                starts.push_back (i);

        return starts;
    }
}

// Over a minute, every period starts within a sample of n whole periods of the
// host's beat: the fractions of a sample are not dropped period after period.
TEST (HostedTempo, GesturesStayOnTheBeat)
{
    const struct { double rate, tempo; const char* refresh; } cases[] {
        { 44100.0, 128.0, "1/16" }, // 5167.97 samples
        { 48000.0, 97.0,  "1/8" },  // 14845.36
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.tempo << " BPM, refresh " << c.refresh);
        const auto starts = periodStarts (c.rate, c.tempo, "1/64", c.refresh, 60.5);
        const float beats = juce::String (c.refresh) == "1/16" ? 0.25f : 0.5f;
        const double exact = (double) (((60.0f / (float) c.tempo) * beats) * (float) c.rate);

        ASSERT_EQ ((int) starts.size(), (int) std::ceil (60.5 * c.rate / exact));

        for (size_t n = 0; n < starts.size(); ++n)
            ASSERT_LT (std::abs (starts[n] - (double) n * exact), 1.0) << "period " << n << " starts at " << starts[n];
    }
}

// At 1 BPM "2 BARS" lasts longer than the engine counts (over six minutes at
// 44.1 kHz): the period is cut to its longest, not left at the 4 s it had.
TEST (HostedTempo, TooSlowAPeriodIsCutNotKept)
{
    const auto starts = periodStarts (44100.0, 1.0, "1/16", "2 BARS", 30.0);
    EXPECT_EQ (starts, std::vector<int> { 0 });
}

//==============================================================================
// JUCE 7.0.5's VST3 wrapper hands a host's NaN to the parameter as it comes.
// Every float parameter must read it as its default: the sound goes on as at
// the defaults, and nothing saved or reported afterwards is not a number.
TEST (HostedNaN, FloatParametersReadANaNFromTheHostAsTheirDefault)
{
    const std::vector<Setting> moved { { "depth", "60" }, { "shape", "20" }, { "offset", "10" }, { "slice", "30" },
                                       { "input", "3" }, { "mix", "80" }, { "output", "-2" } };
    const SoundCase c { "moved floats", 2, 44100.0, 512, 120.0, true, moved };
    const auto input = makeInput (2, c.sampleRate, 3.0);
    const int firstPart = 44100;

    /** Renders about a second with the floats moved, then sets each float to
        what `valueFor` gives, then renders the rest. */
    const auto renderWith = [&] (juce::AudioPluginInstance& plugin, const std::function<float (juce::AudioProcessorParameter&)>& valueFor)
    {
        EXPECT_TRUE (morvane::host::prepare (plugin, c.sampleRate, c.blockSize, c.numChannels).wasOk());

        for (const auto& s : c.settings)
            EXPECT_TRUE (morvane::host::setParameterFromText (plugin, s.id, s.text).wasOk());

        HostPlayHead playHead;
        playHead.setSampleRate (c.sampleRate);
        juce::AudioBuffer<float> audio (input);
        morvane::host::renderBlock (plugin, audio, 0, 0, &playHead);

        for (int start = 0; start < audio.getNumSamples();)
        {
            if (start / c.blockSize == firstPart / c.blockSize)
            {
                for (const auto& s : c.settings)
                    if (auto* p = morvane::host::findParameter (plugin, s.id))
                        p->setValueNotifyingHost (valueFor (*p));
            }

            start += morvane::host::renderBlock (plugin, audio, start, juce::jmin (c.blockSize, audio.getNumSamples() - start), &playHead);
        }

        return audio;
    };

    auto nanInstance = loadBuiltPlugin();
    auto defaultsInstance = loadBuiltPlugin();
    ASSERT_NE (nanInstance, nullptr);
    ASSERT_NE (defaultsInstance, nullptr);

    const auto withNaN = renderWith (*nanInstance, [] (auto&) { return std::numeric_limits<float>::quiet_NaN(); });
    const auto withDefaults = renderWith (*defaultsInstance, [] (auto& p) { return p.getDefaultValue(); });

    EXPECT_EQ (firstDifference (withNaN, withDefaults), -1);

    for (int ch = 0; ch < withNaN.getNumChannels(); ++ch)
        for (int i = 0; i < withNaN.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (withNaN.getSample (ch, i))) << "channel " << ch << " sample " << i;

    // The save holds numbers, the defaults; restored, every parameter reports them.
    juce::MemoryBlock saved, savedDefaults;
    nanInstance->getStateInformation (saved);
    defaultsInstance->getStateInformation (savedDefaults);
    EXPECT_EQ (saved, savedDefaults);
    EXPECT_FALSE (saved.toString().containsIgnoreCase ("nan"));

    auto fresh = loadBuiltPlugin();
    ASSERT_NE (fresh, nullptr);
    nanInstance->setStateInformation (saved.getData(), (int) saved.getSize());
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto& s : c.settings)
    {
        auto* p = morvane::host::findParameter (*nanInstance, s.id);
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << s.id;
        EXPECT_EQ (morvane::host::findParameter (*fresh, s.id)->getValue(), p->getDefaultValue()) << s.id;
    }
}
