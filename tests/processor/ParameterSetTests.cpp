/*
 * Checks MorvaneAudioProcessor's parameters as a host sees them: the order, names, defaults and
 * text of the ten, how values are formatted and parsed, the note-division table behind the "speed"
 * choice, and how values a host writes, NaN included, are held, reported, saved and copied into
 * the engine. Each case builds a fresh processor and reaches parameters through its public
 * parameters tree.
 */
#include "processor/MorvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Looks the parameter up by ID in the processor's tree; callers pass only IDs the layout
    // defines.
    juce::RangedAudioParameter& param (MorvaneAudioProcessor& p, const juce::String& id)
    {
        return *p.parameters.getParameter (id);
    }
}

TEST (ParameterSet, FormatParameterValue)
{
    MorvaneAudioProcessor p;

    // Two decimals, rounded, with the suffix kept; any magnitude that rounds to zero prints as a
    // bare "0" without a sign, so -0.004 dB reads "0 dB", while 0.006 rounds up to "0.01 %".
    const struct { float value; const char* suffix; const char* text; } cases[] {
        { 12.5f, " %", "12.50 %" },   { -3.0f, " %", "-3.00 %" },    { 100.0f, " %", "100.00 %" },
        { 99.999f, " %", "100.00 %" }, { -24.0f, " dB", "-24.00 dB" }, { 0.0f, " dB", "0 dB" },
        { 0.004f, " %", "0 %" },       { -0.004f, " dB", "0 dB" },      { 0.005f, " %", "0 %" },
        { -0.005f, " %", "0 %" },      { 0.006f, " %", "0.01 %" },      { -0.01f, " %", "-0.01 %" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.formatParameterValue (c.value, c.suffix), juce::String (c.text)) << c.value;
}

TEST (ParameterSet, HostOrderNamesAndDefaults)
{
    MorvaneAudioProcessor p;

    // In host order: raw is the default in the parameter's own units, text what the host shows;
    // speed's raw 7 reads "1/16" and refresh's 16 reads "1/2", their indices in the note-division
    // table.
    const struct { const char* id; const char* name; float raw; const char* text; } expected[] {
        { "on", "On", 1.0f, "On" },           { "speed", "Speed", 7.0f, "1/16" },  { "refresh", "Refresh", 16.0f, "1/2" },
        { "depth", "Depth", 100.0f, "100.00" }, { "shape", "Shape", 50.0f, "50.00" }, { "offset", "Offset", 0.0f, "0 %" },
        { "slice", "Slice", 0.0f, "0 %" },     { "input", "Input", 0.0f, "0 dB" },   { "mix", "Mix", 100.0f, "100.00 %" },
        { "output", "Output", 0.0f, "0 dB" },
    };

    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (rp, nullptr);
        EXPECT_EQ (rp->paramID, juce::String (expected[i].id));
        EXPECT_EQ (rp->getName (100), juce::String (expected[i].name));
        EXPECT_EQ (rp->getLabel(), juce::String());
        EXPECT_EQ (rp->getVersionHint(), 1);
        EXPECT_TRUE (rp->isAutomatable());
        EXPECT_FALSE (rp->isMetaParameter());
        // The raw value is read from the tree's atomic, the copy the processor itself reads.
        EXPECT_EQ (p.parameters.getRawParameterValue (expected[i].id)->load(), expected[i].raw) << expected[i].id;
        EXPECT_EQ (rp->getCurrentValueAsText(), juce::String (expected[i].text)) << expected[i].id;
    }
}

TEST (ParameterSet, ValueFromText)
{
    MorvaneAudioProcessor p;

    // Suffixes and leading spaces are accepted, exponent form parses, empty or non-numeric text
    // gives 0, infinities and out-of-range numbers clamp to the range ends (mix 100, input -24),
    // NaN text gives 0, shape snaps to its 0.01 grid, and speed parses a division name to its
    // index.
    const struct { const char* id; const char* text; float raw; } cases[] {
        { "mix", "12.5 %", 12.5f },  { "input", "   -6dB", -6.0f },  { "mix", "1e2", 100.0f },
        { "offset", "", 0.0f },      { "slice", "abc", 0.0f },       { "mix", "inf", 100.0f },
        { "input", "-inf", -24.0f }, { "mix", "150", 100.0f },       { "input", "nan", 0.0f },
        { "depth", "NaN", 0.0f },    { "shape", "33.336", 33.34f },  { "speed", "1/4", 13.0f },
    };

    for (const auto& c : cases)
    {
        auto& rp = param (p, c.id);
        const auto normalised = rp.getValueForText (c.text);
        // A NaN here would pass silently through convertFrom0to1, so it is rejected first.
        ASSERT_FALSE (std::isnan (normalised)) << c.id << " " << c.text;
        EXPECT_NEAR (rp.convertFrom0to1 (normalised), c.raw, 1.0e-4f) << c.id << " '" << c.text << "'";
    }
}

TEST (ParameterSet, NoteDivisionTable)
{
    // For each note value from 1/64 to 1/2: triplet, straight, dotted; then the two bar lengths.
    const char* texts[] { "1/64 T", "1/64", "1/64 D", "1/32 T", "1/32", "1/32 D", "1/16 T", "1/16", "1/16 D", "1/8 T",
                          "1/8", "1/8 D", "1/4 T", "1/4", "1/4 D", "1/2 T", "1/2", "1/2 D", "1 BAR", "2 BARS" };

    MorvaneAudioProcessor p;
    auto* speed = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("speed"));
    ASSERT_NE (speed, nullptr);
    ASSERT_EQ (speed->choices.size(), 20);

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_STREQ (noteDivisions[(size_t) i].text, texts[i]);
        EXPECT_EQ (speed->choices[i], juce::String (texts[i]));
    }

    for (int k = 0; k < 6; ++k)
    {
        // Straight length in beats is 2^k / 16: k = 0 is 1/64 (1/16 beat), k = 5 is 1/2 (2 beats);
        // triplets take 2/3 of it, dotted ones 1.5 times.
        const double straight = std::ldexp (1.0, k) / 16.0;
        EXPECT_EQ (noteDivisions[(size_t) (3 * k)].beats, (float) (straight * 2.0 / 3.0));
        EXPECT_EQ (noteDivisions[(size_t) (3 * k + 1)].beats, (float) straight);
        EXPECT_EQ (noteDivisions[(size_t) (3 * k + 2)].beats, (float) (straight * 1.5));
    }

    EXPECT_EQ (noteDivisions[18].beats, 4.0f);
    EXPECT_EQ (noteDivisions[19].beats, 8.0f);
    // Index 0 is (1/16) × (2/3) = 1/24 beat; index 15, "1/2 T", is 2 × 2/3 beats.
    EXPECT_EQ (noteDivisions[0].beats, 0.041666668f);
    EXPECT_EQ (noteDivisions[15].beats, 1.3333334f);
}

// What a host writes reaches the parameter as it comes (JUCE's VST3 wrapper
// passes NaN too). Each parameter holds and reports only what it can show: a
// toggle exactly 0 or 1, a choice exactly index / 19, a number on its grid; a
// value that is not a number becomes the default (the toggle reads it as off).
TEST (ParameterSet, HostValuesAreHeldAsTheParameterShowsThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Each case: what the host writes, the normalised value the parameter reports back, and the
    // raw value it holds. The toggle splits at 0.5 (0.62 on, 0.3 off), 7.5/19 snaps to index 8,
    // depth 0.123456 lands on 12.35; NaN gives the default, except the toggle, which reads it as
    // off.
    const struct { const char* id; float written, reported, raw; } cases[] {
        { "on", 0.62f, 1.0f, 1.0f },            { "on", 0.3f, 0.0f, 0.0f },          { "on", nan, 0.0f, 0.0f },
        { "speed", 7.5f / 19.0f, 8.0f / 19.0f, 8.0f }, { "speed", nan, 7.0f / 19.0f, 7.0f }, { "refresh", nan, 16.0f / 19.0f, 16.0f },
        { "depth", 0.123456f, 0.1235f, 12.35f }, { "depth", nan, 1.0f, 100.0f },       { "shape", nan, 0.5f, 50.0f },
        { "offset", nan, 0.0f, 0.0f },           { "slice", nan, 0.5f, 0.0f },          { "input", nan, 0.5f, 0.0f },
        { "mix", nan, 1.0f, 100.0f },            { "output", nan, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " written as " << c.written);
        MorvaneAudioProcessor p;

        // Away from the default first, so that a default shows.
        auto& rp = param (p, c.id);
        // Depth's default is 1.0, so it first goes to 0.25; a NaN turned into the default then
        // shows as a change.
        rp.setValueNotifyingHost (rp.getDefaultValue() > 0.5f ? 0.25f : 0.75f);
        rp.setValueNotifyingHost (c.written);

        EXPECT_FLOAT_EQ (rp.getValue(), c.reported);
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue (c.id)->load(), c.raw);
        EXPECT_FALSE (rp.getCurrentValueAsText().containsIgnoreCase ("nan"));

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        // The saved state must not carry a NaN in its text either.
        EXPECT_FALSE (saved.toString().containsIgnoreCase ("nan"));

        // The engine's copies of the parameters must stay finite whatever was written.
        for (const float field : { (float) p.engine.speedIndex, (float) p.engine.refreshIndex, (float) p.engine.depth,
                                   (float) p.engine.shape, (float) p.engine.offset, (float) p.engine.slice,
                                   (float) p.engine.inputGainDb, (float) p.engine.mixPercent, (float) p.engine.outputGainDb })
            EXPECT_TRUE (std::isfinite (field));
    }
}
