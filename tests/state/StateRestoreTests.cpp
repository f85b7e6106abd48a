/*
 * Specifies how restore reads a saved block into a processor holding settings A, with good,
 * holding settings B, as the document to read. Ignored blocks change nothing, and framing variants
 * give B's values. The largest test walks the child and value rules one case at a time: which
 * child is read, and how a value is parsed, clamped, snapped or kept. It also checks that the next
 * save restores the same values elsewhere. The remaining tests check what a save writes after a
 * restore: foreign content and document order kept, missing parameters appended, and only the
 * later of two duplicates updated.
 */
#include "ProcessorState.h"
#include "StateBlock.h"
#include "StateCases.h"

#include <gtest/gtest.h>

using namespace ProcessorState;

namespace
{
    /** The full text of the first direct child whose id is `id`, from "<PARAM" to "/>". */
    juce::String childText (const juce::String& xml, const juce::String& id)
    {
        // The closing quote is part of the search, so an id never matches a longer id that starts
        // with it.
        const auto start = xml.indexOf ("<PARAM id=\"" + id + "\"");
        jassert (start >= 0);
        // The end is the first "/>" after the start plus its two characters, so this fits only a
        // self-closing child.
        return xml.substring (start, xml.indexOf (start, "/>") + 2);
    }

    /** The current settings are A; `good` holds B. */
    class StateRestore : public ::testing::Test
    {
    protected:
        // Two separate processors are used so that good and savedA each come from a save of one
        // settings set alone.
        StateRestore()
        {
            MorvaneAudioProcessor source;
            set (source, settingsB());
            good = save (source);
            heldB = values (source);
            goodText = StateBlock::text (good);

            MorvaneAudioProcessor reference;
            set (reference, settingsA());
            heldA = values (reference);
            savedA = save (reference);
        }

        /** A processor with the settings A, its engine fields overwritten so that
            any run of parameterChanged shows. */
        std::unique_ptr<MorvaneAudioProcessor> processorWithA() const
        {
            auto p = std::make_unique<MorvaneAudioProcessor>();
            set (*p, settingsA());
            // Settings A's depth is never -1, so a surviving -1 shows parameterChanged did not
            // run.
            p->engine.depth = -1.0f;
            return p;
        }

        /** `good` with one child's text replaced. */
        juce::MemoryBlock withChild (const juce::String& id, const juce::String& replacement) const
        {
            // An empty replacement removes the child from the document.
            return StateBlock::edited (good, childText (goodText, id), replacement);
        }

        juce::MemoryBlock good, savedA;
        juce::String goodText;
        Values heldA, heldB;
    };

    juce::String param (const juce::String& id, const juce::String& value)
    {
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    }
}

//==============================================================================
TEST_F (StateRestore, IgnoredBlocksChangeNothing)
{
    const auto cases = StateCases::ignored (good);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = processorWithA();
        restore (*p, c.block);

        EXPECT_EQ (values (*p), heldA);
        EXPECT_TRUE (save (*p) == savedA);
        // An ignored block must not even rewrite the unchanged values into the engine.
        EXPECT_EQ ((float) p->engine.depth, -1.0f) << "parameterChanged ran";
    }

    // No data at all.
    auto p = processorWithA();
    // Null data with zero size, null data with a positive size and real data with a negative size
    // must each leave the state as it was.
    p->setStateInformation (nullptr, 0);
    p->setStateInformation (nullptr, 400);
    p->setStateInformation (good.getData(), -1);
    EXPECT_TRUE (save (*p) == savedA);
}

TEST_F (StateRestore, FramingVariantsRestoreTheGoodValues)
{
    for (const auto& c : StateCases::restoredAsGood (good))
    {
        SCOPED_TRACE (c.name);
        auto p = processorWithA();
        restore (*p, c.block);
        EXPECT_EQ (values (*p), heldB);
    }
}

// A root tag that matches PARAMETERS only when case is ignored is accepted, and its spelling then
// becomes what later saves write.
TEST_F (StateRestore, RootTagInOtherCaseBecomesTheTreeType)
{
    auto p = processorWithA();
    restore (*p, StateBlock::edited (StateBlock::edited (good, "<PARAMETERS>", "<parameters>"), "</PARAMETERS>", "</parameters>"));

    const auto saved = StateBlock::text (save (*p));
    EXPECT_TRUE (saved.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <parameters><PARAM ")) << saved;
    EXPECT_TRUE (saved.endsWith ("/></parameters>")) << saved;

    // Later restores compare with the new type, still ignoring case.
    restore (*p, savedA);
    EXPECT_EQ (values (*p), heldA);
    EXPECT_TRUE (save (*p) == savedA);

    // PARAMETER is a different word, not a case variant, so the block is ignored and settings A
    // stay.
    restore (*p, StateBlock::edited (StateBlock::edited (good, "<PARAMETERS>", "<PARAMETER>"), "</PARAMETERS>", "</PARAMETER>"));
    EXPECT_EQ (values (*p), heldA);
}

//==============================================================================
TEST_F (StateRestore, ChildAndValueRules)
{
    // A NaN expected value stands for keeping settings A's value. The loop tests for it with
    // isnan, because NaN never compares equal.
    const float keepsA = std::numeric_limits<float>::quiet_NaN();

    // Each case replaces one child of good, so every other parameter must still hold B's value. A
    // missing child keeps A's value, the later of two children is read, and a child without a
    // value attribute gives the default. Any tag name counts, but grandchildren and ids differing
    // in case or spacing are not read. Values are clamped or rounded into range, text is read from
    // its leading number with no number giving 0, and infinities go to the range ends. In "far
    // apart" the inserted mix comes before the document's own mix child, so that later one wins.
    const struct { const char* name; juce::MemoryBlock block; const char* id; float expected; } cases[] {
        { "mix missing keeps its value",        withChild ("mix", {}),                                             "mix", keepsA },
        { "mix twice: the later child",         withChild ("mix", param ("mix", "20") + param ("mix", "30")),     "mix", 30.0f },
        { "mix twice: the later child (2)",     withChild ("mix", param ("mix", "30") + param ("mix", "20")),     "mix", 20.0f },
        { "mix twice, far apart",               withChild ("depth", param ("mix", "20") + childText (goodText, "depth")), "mix", heldB.at ("mix") },
        { "mix without a value: its default",   withChild ("mix", "<PARAM id=\"mix\"/>"),                         "mix", 100.0f },
        { "mix from a child of another tag",    withChild ("mix", "<VALUE id=\"mix\" value=\"20\"/>"),            "mix", 20.0f },
        { "mix only in a grandchild",           withChild ("mix", "<GROUP>" + param ("mix", "20") + "</GROUP>"),  "mix", keepsA },
        { "id in other case: MIX",              withChild ("mix", param ("MIX", "20")),                           "mix", keepsA },
        { "id in other case: On",               withChild ("on", param ("On", "1")),                              "on", keepsA },
        { "id with a trailing space",           withChild ("mix", param ("mix ", "20")),                          "mix", keepsA },
        { "unknown id beside mix",              withChild ("mix", param ("foo", "20") + childText (goodText, "mix")), "mix", heldB.at ("mix") },

        { "output 30 clamps to 24",             withChild ("output", param ("output", "30")),   "output", 24.0f },
        { "input -99 clamps to -24",            withChild ("input", param ("input", "-99")),    "input", -24.0f },
        { "depth 100.004 clamps to 100",        withChild ("depth", param ("depth", "100.004")), "depth", 100.0f },
        { "shape 12.344 snaps to the grid",     withChild ("shape", param ("shape", "12.344")), "shape", held ({ { "shape", 12.34f } }).at ("shape") },
        { "speed 7.0 selects 1/16",             withChild ("speed", param ("speed", "7.0")),    "speed", 7.0f },
        { "speed 6.6 rounds to 7",              withChild ("speed", param ("speed", "6.6")),    "speed", 7.0f },
        { "speed 25 clamps to 19",              withChild ("speed", param ("speed", "25")),     "speed", 19.0f },
        { "refresh -3 clamps to 0",             withChild ("refresh", param ("refresh", "-3")), "refresh", 0.0f },
        { "on 5 clamps to 1",                   withChild ("on", param ("on", "5")),            "on", 1.0f },
        { "on 0.4 snaps to 0",                  withChild ("on", param ("on", "0.4")),          "on", 0.0f },
        { "mix 1e1",                            withChild ("mix", param ("mix", "1e1")),        "mix", 10.0f },
        { "mix with leading space",             withChild ("mix", param ("mix", " 12")),        "mix", 12.0f },
        { "mix with trailing text",             withChild ("mix", param ("mix", "42abc")),      "mix", 42.0f },

        { "mix not a number: 0",                withChild ("mix", param ("mix", "abc")),        "mix", 0.0f },
        { "mix empty: 0",                       withChild ("mix", param ("mix", "")),           "mix", 0.0f },
        { "input not a number: 0",              withChild ("input", param ("input", "loud")),   "input", 0.0f },
        { "speed not a number: 0",              withChild ("speed", param ("speed", "fast")),   "speed", 0.0f },
        { "on not a number: off",               withChild ("on", param ("on", "yes")),          "on", 0.0f },
        { "mix inf: its end",                   withChild ("mix", param ("mix", "inf")),        "mix", 100.0f },
        { "input -inf: its start",              withChild ("input", param ("input", "-inf")),   "input", -24.0f },
        { "speed 1e39: the last index",         withChild ("speed", param ("speed", "1e39")),   "speed", 19.0f },

        { "mix nan keeps its value",            withChild ("mix", param ("mix", "nan")),        "mix", keepsA },
        { "mix NaN keeps its value",            withChild ("mix", param ("mix", "NaN")),        "mix", keepsA },
        { "mix -nan keeps its value",           withChild ("mix", param ("mix", " -nan")),      "mix", keepsA },
        { "on nan keeps its value",             withChild ("on", param ("on", "nan")),          "on", keepsA },
        { "speed nan keeps its value",          withChild ("speed", param ("speed", "nan")),    "speed", keepsA },
        { "nan before a later mix",             withChild ("mix", param ("mix", "nan") + param ("mix", "30")), "mix", 30.0f },
        { "nan after an earlier mix",           withChild ("mix", param ("mix", "30") + param ("mix", "nan")), "mix", keepsA },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = processorWithA();
        restore (*p, c.block);

        auto expected = heldB;
        // Only the parameter under test departs from B, and for the keep marker it takes A's
        // value.
        expected[c.id] = std::isnan (c.expected) ? heldA.at (c.id) : c.expected;
        EXPECT_EQ (values (*p), expected);

        // Whatever the document said, the next save restores the same values.
        MorvaneAudioProcessor fresh;
        restore (fresh, save (*p));
        EXPECT_EQ (values (fresh), expected);
    }
}

TEST_F (StateRestore, SpeedIndexSelectsItsDivision)
{
    auto p = processorWithA();
    restore (*p, withChild ("speed", param ("speed", "7.0")));
    // Index 7 is expected to read as 1/16, and the engine takes the index itself.
    EXPECT_EQ (p->parameters.getParameter ("speed")->getCurrentValueAsText(), "1/16");
    EXPECT_EQ ((int) p->engine.speedIndex, 7);
}

//==============================================================================
TEST_F (StateRestore, DocumentOrderKeptForeignContentSavedAgainMissingAppended)
{
    // slice and mix are ids the processor knows. On differs in case and foo is unknown, so those
    // two children are foreign content.
    auto p = processorWithA();
    restore (*p, StateBlock::frame ("<PARAMETERS version=\"2\">"
                                    "<PARAM id=\"slice\" value=\"5\"/>"
                                    "<EXTRA a=\"&lt;1&gt;\" b=\"x\"><INNER/></EXTRA>"
                                    "<PARAM id=\"On\" value=\"0\"/>"
                                    "<PARAM id=\"foo\" value=\"3\"/>"
                                    "<PARAM id=\"mix\" value=\"20\" note=\"kept\"/>"
                                    "</PARAMETERS>"));

    // a holds settings A's children, from which the appended ones are copied with A's values. on
    // is among them because the On child did not match it.
    const auto a = StateBlock::text (savedA);
    // Known children get their values rewritten in the framework's notation, 5 as 5.0 and 20 as
    // 20.0, with extra attributes such as note left in place. Foreign children and the version
    // attribute stay verbatim.
    juce::String expected ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS version=\"2\">"
                           "<PARAM id=\"slice\" value=\"5.0\"/>"
                           "<EXTRA a=\"&lt;1&gt;\" b=\"x\"><INNER/></EXTRA>"
                           "<PARAM id=\"On\" value=\"0\"/>"
                           "<PARAM id=\"foo\" value=\"3\"/>"
                           "<PARAM id=\"mix\" value=\"20.0\" note=\"kept\"/>");

    // The parameters the document lacked, in ascending id order, with the values they kept.
    for (const auto* id : { "depth", "input", "offset", "on", "output", "refresh", "shape", "speed" })
        expected << childText (a, id);

    expected << "</PARAMETERS>";
    EXPECT_EQ (StateBlock::text (save (*p)), expected);
}

TEST_F (StateRestore, ParameterMissingFromTheDocumentSavesItsCurrentValue)
{
    auto p = processorWithA();
    // Settings A hold mix at 60, which the restore keeps because the document has no mix child.
    const auto withoutMix = withChild ("mix", {});
    restore (*p, withoutMix);
    ASSERT_EQ (values (*p).at ("mix"), 60.0f);

    const auto saved = save (*p);
    // mix is the only parameter missing, so it is the one child appended, just before the closing
    // tag.
    EXPECT_TRUE (StateBlock::text (saved).endsWith ("<PARAM id=\"mix\" value=\"60.0\"/></PARAMETERS>")) << StateBlock::text (saved);

    // Restoring that save elsewhere brings the kept value, not the default.
    for (float otherMix : { 100.0f, 25.0f })
    {
        MorvaneAudioProcessor other;
        set (other, { { "mix", otherMix } });
        restore (other, saved);
        EXPECT_EQ (values (other), values (*p));
    }

    // So does a save made after the value changed and changed back.
    set (*p, { { "mix", 70.0f } });
    set (*p, { { "mix", 60.0f } });
    EXPECT_TRUE (save (*p) == saved);
}

TEST_F (StateRestore, NotANumberKeepsTheCurrentValueAndSavesIt)
{
    auto p = processorWithA();
    restore (*p, withChild ("mix", param ("mix", "nan")));

    const auto saved = StateBlock::text (save (*p));
    EXPECT_TRUE (saved.contains ("<PARAM id=\"mix\" value=\"60.0\"/>")) << saved;
    // The case-insensitive search rules out nan in any spelling, including inside other
    // attributes.
    EXPECT_FALSE (saved.containsIgnoreCase ("nan")) << saved;
}

// The later of two children is the one read, so it is the one a save brings up
// to date; the earlier stays as the document wrote it, like any foreign content.
TEST_F (StateRestore, ParameterListedTwiceSavesTheChildThatIsRead)
{
    auto p = processorWithA();
    restore (*p, withChild ("mix", param ("mix", "20") + param ("mix", "30")));
    // Changing mix after the restore updates only the second child, the one that was read. The
    // earlier 20 is written back unchanged.
    set (*p, { { "mix", 45.0f } });

    const auto saved = StateBlock::text (save (*p));
    EXPECT_TRUE (saved.contains (param ("mix", "20") + param ("mix", "45.0"))) << saved.toStdString();

    MorvaneAudioProcessor fresh;
    restore (fresh, save (*p));
    EXPECT_EQ (values (fresh), values (*p));
}
