/*
 * Pins down the saved state format of MorvaneAudioProcessor byte for byte, using the
 * ProcessorState helpers save, set, restore and values with the StateBlock helpers that frame,
 * unframe and inspect a block. A fresh instance must save exactly freshDocument inside its
 * framing. Values that were set must be written in the framework's double notation after clamping.
 * A save, restore and save again must reproduce identical bytes, in the same instance and in a new
 * one. The last test checks that the engine fields follow a restore whether prepareToPlay comes
 * before it or not.
 */
#include "ProcessorState.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

using namespace ProcessorState;

namespace
{
    // The expected text of a fresh save has its children in ascending id order, each value with at
    // least one decimal place, and a single space after the XML declaration.
    const juce::String freshDocument =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
        "<PARAM id=\"depth\" value=\"100.0\"/><PARAM id=\"input\" value=\"0.0\"/><PARAM id=\"mix\" value=\"100.0\"/>"
        "<PARAM id=\"offset\" value=\"0.0\"/><PARAM id=\"on\" value=\"1.0\"/><PARAM id=\"output\" value=\"0.0\"/>"
        "<PARAM id=\"refresh\" value=\"16.0\"/><PARAM id=\"shape\" value=\"50.0\"/><PARAM id=\"slice\" value=\"0.0\"/>"
        "<PARAM id=\"speed\" value=\"7.0\"/></PARAMETERS>";
}

TEST (StateFormat, FreshSaveByteForByte)
{
    MorvaneAudioProcessor p;
    const auto block = save (p);

    // Nine bytes sit beside the UTF-8 text: the four magic characters, a trailing zero and, by
    // subtraction, four bytes of length word.
    ASSERT_EQ (block.getSize(), freshDocument.getNumBytesAsUTF8() + 9);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "VC2!");
    // The length word counts only the text, so here it is the block size minus those nine bytes.
    EXPECT_EQ (StateBlock::lengthWord (block), block.getSize() - 9);
    EXPECT_EQ (StateBlock::text (block), freshDocument);
    EXPECT_EQ (block[block.getSize() - 1], 0);
    // Framing the expected text on its own must give the very same bytes, so frame and save agree
    // on magic, length and terminator.
    EXPECT_TRUE (block == StateBlock::frame (freshDocument));
}

TEST (StateFormat, ValuesWrittenAsTheFrameworkWritesDoubles)
{
    MorvaneAudioProcessor p;
    // Some values lie outside their ranges and come back changed: shape -1 is expected as 0.0 and
    // offset 1000 as 100.0, so set clamps before the save writes.
    set (p, { { "on", 0.0f }, { "speed", 19.0f }, { "refresh", 0.0f }, { "input", -24.0f }, { "output", 24.0f },
              { "slice", -100.0f }, { "depth", 0.5f }, { "mix", 12.5f }, { "shape", -1.0f }, { "offset", 1000.0f } });
    const auto xml = StateBlock::text (save (p));

    for (const auto* child : { "<PARAM id=\"on\" value=\"0.0\"/>", "<PARAM id=\"speed\" value=\"19.0\"/>",
                               "<PARAM id=\"refresh\" value=\"0.0\"/>", "<PARAM id=\"input\" value=\"-24.0\"/>",
                               "<PARAM id=\"output\" value=\"24.0\"/>", "<PARAM id=\"slice\" value=\"-100.0\"/>",
                               "<PARAM id=\"depth\" value=\"0.5\"/>", "<PARAM id=\"mix\" value=\"12.5\"/>",
                               "<PARAM id=\"shape\" value=\"0.0\"/>", "<PARAM id=\"offset\" value=\"100.0\"/>" })
        EXPECT_TRUE (xml.contains (child)) << child << " in " << xml;
}

// Covers defaults, two full settings and a foreign document. That document has a lower-case root,
// an unknown element, an id in other case and an extra attribute. The last case also makes a
// change after such a restore.
TEST (StateFormat, SaveRestoreSaveGivesTheSameBytes)
{
    const juce::String foreign =
        "<parameters version=\"2\"><PARAM id=\"slice\" value=\"5\"/><EXTRA a=\"&lt;1&gt;\"><INNER/></EXTRA>"
        "<PARAM id=\"On\" value=\"0\"/><PARAM id=\"mix\" value=\"20\" note=\"kept\"/></parameters>";

    const struct { const char* name; std::function<void (MorvaneAudioProcessor&)> prepare; } states[] {
        { "defaults",                  [] (auto&) {} },
        { "settings A",                [] (auto& p) { set (p, settingsA()); } },
        { "settings B",                [] (auto& p) { set (p, settingsB()); } },
        { "after a foreign document",  [&] (auto& p) { set (p, settingsA()); restore (p, StateBlock::frame (foreign)); } },
        { "after a restore, then a change", [&] (auto& p) { restore (p, StateBlock::frame (foreign)); set (p, { { "mix", 33.0f } }); } },
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        MorvaneAudioProcessor p;
        state.prepare (p);

        // Restoring a block into the instance that saved it must change nothing a later save could
        // see. Comparing the text first gives a readable failure before the byte comparison.
        const auto first = save (p);
        restore (p, first);
        const auto second = save (p);
        EXPECT_EQ (StateBlock::text (second), StateBlock::text (first));
        EXPECT_TRUE (second == first);

        // A host reopening the project: a new instance.
        MorvaneAudioProcessor fresh;
        restore (fresh, first);
        EXPECT_EQ (values (fresh), values (p));
        EXPECT_TRUE (save (fresh) == first);
    }
}

TEST (StateFormat, RestoreBeforeAndAfterPrepare)
{
    MorvaneAudioProcessor source;
    set (source, settingsB());
    const auto block = save (source);
    const auto expected = values (source);

    // The same block is restored into a processor never prepared and into one already prepared at
    // another rate and block size.
    for (bool prepareFirst : { false, true })
    {
        MorvaneAudioProcessor p;

        if (prepareFirst)
            p.prepareToPlay (48000.0, 256);

        restore (p, block);
        // A second prepareToPlay with new settings must not reset the engine fields that the
        // restore set.
        p.prepareToPlay (44100.0, 512);

        EXPECT_EQ (values (p), expected);
        const auto& e = p.engine;
        // on is held as a float, and the engine switch is expected on from 0.5 upward.
        EXPECT_EQ ((bool) e.on, expected.at ("on") >= 0.5f);
        EXPECT_EQ ((int) e.speedIndex, (int) expected.at ("speed"));
        EXPECT_EQ ((int) e.refreshIndex, (int) expected.at ("refresh"));
        EXPECT_EQ ((float) e.depth, expected.at ("depth"));
        EXPECT_EQ ((float) e.shape, expected.at ("shape"));
        EXPECT_EQ ((float) e.offset, expected.at ("offset"));
        EXPECT_EQ ((float) e.slice, expected.at ("slice"));
        EXPECT_EQ ((float) e.inputGainDb, expected.at ("input"));
        EXPECT_EQ ((float) e.mixPercent, expected.at ("mix"));
        EXPECT_EQ ((float) e.outputGainDb, expected.at ("output"));
    }
}
