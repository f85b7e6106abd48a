/*
 * Tests typing values into the editor's parameter labels. It covers opening the text editor with a
 * click, parsing division names and numbers, committing with Return, Escape or a click elsewhere,
 * and a host change that arrives during an entry. The helper enter types, presses a key and waits
 * for the label to close. checkEntries runs a table of Entry rows through enter on one shown
 * editor. Each row is checked on the raw value, the knob, the label and what the host heard, so
 * each row also fixes whether the entry was accepted.
 */
#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    const auto returnKey = juce::KeyPress (juce::KeyPress::returnKey);
    const auto escapeKey = juce::KeyPress (juce::KeyPress::escapeKey);

    /** Types into a label and ends the entry with a key, then lets the label close. */
    void enter (EditorHarness& h, const juce::String& id, const juce::String& text, const juce::KeyPress& key = returnKey)
    {
        h.typeIntoLabel (id, text);
        h.press (key);
        // The wait matters because the commit and the label's rewrite can land after the key press
        // returns.
        EXPECT_TRUE (runLoopUntil ([&] { return ! h.label (id).isBeingEdited(); })) << id << " '" << text << "'";
    }

    struct Entry
    {
        const char* id;
        float start;        // the parameter's value before the entry
        const char* typed;
        float committed;    // the parameter's value after it
        int notifications;  // what the host hears
        const char* shown;  // the label's final text
    };

    // One harness serves the whole list. Each row first sets its own start value, so it does not
    // depend on the rows before it.
    void checkEntries (std::initializer_list<Entry> entries)
    {
        EditorHarness h;
        h.showOnScreen();

        for (const auto& e : entries)
        {
            h.setRaw (e.id, e.start);
            // The reset comes after setRaw, so notifications counts only what the entry itself
            // causes.
            h.ear.reset();
            const auto index = h.parameter (e.id).getParameterIndex();

            enter (h, e.id, e.typed);

            const auto context = juce::String (e.id) + " '" + e.typed + "'";
            EXPECT_EQ (h.raw (e.id), e.committed) << context;
            EXPECT_EQ (h.knob (e.id).getValue(), e.committed) << context;
            EXPECT_EQ (h.label (e.id).getText(), juce::String (e.shown)) << context;
            EXPECT_EQ (h.ear.changes[index], e.notifications) << context;
            // The total matching the row's own count shows that no other parameter was touched.
            EXPECT_EQ (h.ear.totalChanges(), e.notifications) << context;
            // A typed entry is a bare value change, with no gesture begin or end.
            EXPECT_EQ (h.ear.gestureBegins + h.ear.gestureEnds, 0) << context;
        }
    }
}

//==============================================================================
TEST (ValueEntry, AClickOpensTheEditorOnTheCurrentValueAllSelected)
{
    EditorHarness h;
    h.showOnScreen();

    const struct { const char* id; float raw; const char* text; } cases[] {
        { "speed", 7.0f, "1/16" }, { "refresh", 18.0f, "1 BAR" }, { "depth", 100.0f, "100.00 %" }, { "input", 0.0f, "0 dB" },
    };

    for (const auto& c : cases)
    {
        h.setRaw (c.id, c.raw);
        auto& label = h.label (c.id);
        h.click (label);

        auto* textEditor = label.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr) << c.id;
        EXPECT_EQ (textEditor->getText(), juce::String (c.text)) << c.id;
        // The whole text is selected, so typing replaces it.
        EXPECT_EQ (textEditor->getHighlightedRegion(), juce::Range<int> (0, juce::String (c.text).length())) << c.id;

        // It stays open once the editor's own text-change message has come through.
        runLoopFor (50);
        EXPECT_TRUE (label.isBeingEdited()) << c.id;
        // Escape closes the editor before the next case, so the next click opens a fresh one.
        h.press (escapeKey);
        ASSERT_TRUE (runLoopUntil ([&] { return ! label.isBeingEdited(); })) << c.id;
    }
}

TEST (ValueEntry, DivisionNames)
{
    // Division names are accepted only as displayed: "1 bar" in lower case, a trailing space, the
    // bare index "7" and empty text all leave both the value and the label alone, and the host
    // hears nothing. "2 BARS" sets 19 and "1/4 D" sets 14.
    checkEntries ({
        { "refresh", 16.0f, "1/4 D",  14.0f, 1, "1/4 D" },
        { "speed",    7.0f, "2 BARS", 19.0f, 1, "2 BARS" },
        { "speed",    7.0f, "1/16",    7.0f, 1, "1/16" },   // the same value: heard all the same
        { "speed",    7.0f, "1 bar",   7.0f, 0, "1/16" },
        { "speed",    7.0f, "1/16 ",   7.0f, 0, "1/16" },
        { "speed",    7.0f, "7",       7.0f, 0, "1/16" },
        { "refresh", 16.0f, "",       16.0f, 0, "1/2" },
    });
}

TEST (ValueEntry, Numbers)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    juce::ignoreUnused (inf);

    // Committed values are clamped to the range and rounded to hundredths, but the label keeps the
    // number as typed: "150" commits 100 and shows 150.00 %, and "-30" commits -24. "12,5" commits
    // 12, so reading stops at the comma; empty text and a lone "-" count as 0; "-0.004" rounds to
    // 0 and shows "0 %". Infinities clamp to the range end but show "inf %". NaN, with or without
    // a unit, is rejected with no notification.
    checkEntries ({
        { "input",   0.0f, "12 dB",  12.0f,  1, "12.00 dB" },
        { "depth", 100.0f, "",        0.0f,  1, "0 %" },
        { "mix",    50.0f, "-",       0.0f,  1, "0 %" },
        { "depth",  50.0f, "1e3",   100.0f,  1, "1000.00 %" },
        { "depth",  50.0f, "12,5",   12.0f,  1, "12.00 %" },
        { "output",  0.0f, "-30",   -24.0f,  1, "-30.00 dB" },
        { "depth",  50.0f, "33.336", 33.34f, 1, "33.34 %" },
        { "depth",  50.0f, "0.004",   0.0f,  1, "0 %" },
        { "slice",  50.0f, "-0.004",  0.0f,  1, "0 %" },
        { "depth",  50.0f, "150",   100.0f,  1, "150.00 %" },
        { "shape",  50.0f, "50",     50.0f,  1, "50.00 %" }, // the same value: heard all the same
        { "depth",  50.0f, "inf",   100.0f,  1, "inf %" },
        { "depth",  50.0f, "INF",   100.0f,  1, "inf %" },
        { "slice",  50.0f, "-inf", -100.0f,  1, "-inf %" },
        { "depth",  50.0f, "nan",    50.0f,  0, "50.00 %" },
        { "input",  -3.0f, "NaN dB", -3.0f,  0, "-3.00 dB" },
    });
}

TEST (ValueEntry, ReopeningAfterAnOutOfRangeEntryShowsTheActualValue)
{
    EditorHarness h;
    h.showOnScreen();

    enter (h, "depth", "1e3");
    // The label shows 1000.00 % although the parameter holds 100.
    ASSERT_EQ (h.label ("depth").getText(), "1000.00 %");

    h.click (h.label ("depth"));
    auto* textEditor = h.label ("depth").getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);
    // Reopening shows the parameter's actual value: "100.00 %" has eight characters, all of them
    // selected.
    EXPECT_EQ (textEditor->getText(), "100.00 %");
    EXPECT_EQ (textEditor->getHighlightedRegion(), juce::Range<int> (0, 8));
}

TEST (ValueEntry, EscapeCommitsThePreviousValueAgain)
{
    EditorHarness h;
    h.showOnScreen();

    for (const auto* id : { "depth", "refresh" })
    {
        const auto before = h.raw (id);
        const auto text = h.label (id).getText();
        h.ear.reset();

        enter (h, id, "42", escapeKey);

        EXPECT_EQ (h.raw (id), before) << id;
        EXPECT_EQ (h.label (id).getText(), text) << id;
        // Escape commits the old value again, so the host hears one change with an unchanged value
        // and no gesture.
        EXPECT_EQ (h.ear.changes[h.parameter (id).getParameterIndex()], 1) << id;
        EXPECT_EQ (h.ear.gestureBegins, 0) << id;
    }
}

TEST (ValueEntry, AClickElsewhereCommitsWhatWasTyped)
{
    EditorHarness h;
    h.showOnScreen();
    h.ear.reset();

    h.typeIntoLabel ("mix", "25");
    h.click ({ 200, 30 }); // the background, away from every control
    ASSERT_TRUE (runLoopUntil ([&] { return ! h.label ("mix").isBeingEdited(); }));

    EXPECT_EQ (h.raw ("mix"), 25.0f);
    EXPECT_EQ (h.label ("mix").getText(), "25.00 %");
    // Exactly one change reaches the host, and it is for mix.
    EXPECT_EQ (h.ear.totalChanges(), 1);

    // Clicking straight into another label commits the first entry and opens the second.
    h.typeIntoLabel ("shape", "75");
    // The checks follow the click with no loop run, so committing the first entry happens during
    // the click itself.
    h.click (h.label ("slice"));
    EXPECT_EQ (h.raw ("shape"), 75.0f);
    EXPECT_EQ (h.label ("shape").getText(), "75.00 %");
    EXPECT_TRUE (h.label ("slice").isBeingEdited());
}

TEST (ValueEntry, AChangeFromOutsideWhileTypingWinsOverTheTyping)
{
    EditorHarness h;
    h.showOnScreen();

    const struct { const char* id; const char* typed; float outside; const char* shown; } cases[] {
        { "depth", "12", 25.0f, "25.00 %" },
        { "speed", "1/4", 3.0f, "1/32 T" },
    };

    for (const auto& c : cases)
    {
        const auto index = h.parameter (c.id).getParameterIndex();
        h.typeIntoLabel (c.id, c.typed);
        // The reset comes after typing, so the count covers only the host's change.
        h.ear.reset();

        // Host automation while the label's editor is open.
        std::thread host ([&] { h.setRaw (c.id, c.outside); });
        host.join();

        // No key is pressed: the host's change alone must close the editor.
        ASSERT_TRUE (runLoopUntil ([&] { return ! h.label (c.id).isBeingEdited(); })) << c.id;
        // An extra 50 ms lets any late commit of the typed text show up before the checks.
        runLoopFor (50);

        // The editor closed without committing: the host's value stands everywhere.
        EXPECT_EQ (h.raw (c.id), c.outside) << c.id;
        EXPECT_EQ (h.knob (c.id).getValue(), c.outside) << c.id;
        EXPECT_EQ (h.label (c.id).getText(), juce::String (c.shown)) << c.id;
        EXPECT_EQ (h.ear.changes[index], 1) << c.id << ": only the host's own change";
    }
}

TEST (ValueEntry, TheLastTextIsTheCommitsEvenWhenTheKnobMoves)
{
    EditorHarness h;
    h.showOnScreen();

    // The knob's handler writes "-24.00 dB" during the commit; the entry's own text replaces it.
    enter (h, "output", "-99");
    // Output's range ends at -24, so the knob is clamped there while the label keeps the typed
    // -99.
    EXPECT_EQ (h.knob ("output").getValue(), -24.0);
    EXPECT_EQ (h.label ("output").getText(), "-99.00 dB");
}
