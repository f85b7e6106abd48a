/*
 * Drives the plugin editor through EditorHarness and checks that each parameter's knob and label
 * follow the parameter's raw value in its display format. The value can come from setRaw, a state
 * restore, another thread, a knob drag, a double-click or the on switch. Each test builds its own
 * harness, and tests that use the mouse call showOnScreen first. Counts of value changes and
 * gestures come from the harness's ear, which is reset just before the step being counted.
 * runLoopFor and runLoopUntil let updates sent through the message loop reach the components
 * before the checks run.
 */
#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <thread>

//==============================================================================
TEST (ValueDisplay, LabelsShowTheParametersRawValues)
{
    EditorHarness h;

    // In these cases, division parameters show a name picked by the integer raw value (13 gives
    // 1/4, 7 gives 1/16, 19 gives 2 BARS). The others show two decimals and a unit, except that
    // exactly zero is written bare: 0 % and 0 dB, but 0.01 % and -0.01 dB.
    const struct { const char* id; float raw; const char* text; } cases[] {
        { "speed", 13.0f, "1/4" },          { "speed", 7.0f, "1/16" },
        { "refresh", 19.0f, "2 BARS" },     { "refresh", 16.0f, "1/2" },
        { "depth", 42.0f, "42.00 %" },      { "depth", 100.0f, "100.00 %" },
        { "shape", 0.01f, "0.01 %" },       { "offset", 0.0f, "0 %" },
        { "slice", -50.0f, "-50.00 %" },    { "input", -24.0f, "-24.00 dB" },
        { "input", 0.0f, "0 dB" },          { "mix", 33.33f, "33.33 %" },
        { "output", -0.01f, "-0.01 dB" },   { "output", 24.0f, "24.00 dB" },
    };

    for (const auto& c : cases)
    {
        h.setRaw (c.id, c.raw);
        // The id and raw value are streamed so a failure names its case.
        EXPECT_EQ (h.label (c.id).getText(), juce::String (c.text)) << c.id << " " << c.raw;
    }
}

TEST (ValueDisplay, ARestoreWhileTheEditorIsOpenReachesEveryLabel)
{
    EditorHarness h;

    // The state is built in a separate processor, so the editor under test sees it only through
    // setStateInformation.
    MorvaneAudioProcessor saved;
    const struct { const char* id; float raw; const char* text; } values[] {
        { "speed", 0.0f, "1/64 T" }, { "refresh", 18.0f, "1 BAR" }, { "depth", 12.0f, "12.00 %" },
        { "shape", 99.0f, "99.00 %" }, { "offset", 5.5f, "5.50 %" }, { "slice", -100.0f, "-100.00 %" },
        { "input", 3.0f, "3.00 dB" }, { "mix", 0.0f, "0 %" }, { "output", -24.0f, "-24.00 dB" },
    };

    for (const auto& v : values)
    {
        auto* p = saved.parameters.getParameter (v.id);
        p->setValueNotifyingHost (p->convertTo0to1 (v.raw));
    }

    juce::MemoryBlock state;
    saved.getStateInformation (state);

    // Restored on the message thread, as many hosts do.
    h.processor.setStateInformation (state.getData(), (int) state.getSize());
    // Gives the editor 50 ms of message loop to pick up the restored values before any label is
    // read.
    runLoopFor (50);

    for (const auto& v : values)
    {
        EXPECT_EQ (h.label (v.id).getText(), juce::String (v.text)) << v.id;
        // The knob holds the raw value, not the normalised one.
        EXPECT_EQ (h.knob (v.id).getValue(), v.raw) << v.id;
    }
}

TEST (ValueDisplay, HostAutomationFromAnotherThreadReachesKnobAndLabel)
{
    EditorHarness h;
    h.showOnScreen();

    const struct { const char* id; float raw; const char* text; } cases[] {
        { "depth", 25.0f, "25.00 %" }, { "refresh", 3.0f, "1/32 T" }, { "output", -6.5f, "-6.50 dB" },
    };

    for (const auto& c : cases)
    {
        // As a host's automation arrives: on its own thread, in normalised form.
        std::thread host ([&] { h.setRaw (c.id, c.raw); });
        host.join();

        // The label updates later, on the message thread, so the test waits for it; a label that
        // never changes makes runLoopUntil return false and the expectation fail.
        EXPECT_TRUE (runLoopUntil ([&] { return h.label (c.id).getText() == c.text; })) << c.id;
        EXPECT_EQ (h.knob (c.id).getValue(), c.raw) << c.id;
    }
}

TEST (ValueDisplay, DraggingAKnobMovesItsParameterInOneGesture)
{
    EditorHarness h;
    h.showOnScreen();
    h.setRaw ("depth", 50.0f);
    // The ear is reset after the starting setRaw, so its notification is not counted.
    h.ear.reset();

    auto& knob = h.knob ("depth");
    const auto centre = knob.getBounds().getCentre();
    h.mouseDown (centre);
    for (int dy = 5; dy <= 40; dy += 5)
        h.mouseDrag (centre.translated (0, dy));
    h.mouseUp (centre.translated (0, 40));

    EXPECT_LT (h.raw ("depth"), 50.0f);
    EXPECT_EQ (knob.getValue(), h.raw ("depth"));
    EXPECT_EQ (h.label ("depth").getText(), h.textFor ("depth", h.raw ("depth")));
    // However many drag steps arrive, the host sees exactly one gesture begin and one end.
    EXPECT_EQ (h.ear.gestureBegins, 1);
    EXPECT_EQ (h.ear.gestureEnds, 1);
    EXPECT_GE (h.ear.changes[h.parameter ("depth").getParameterIndex()], 1);
}

TEST (ValueDisplay, PressingAKnobShowsItsParameterAgain)
{
    EditorHarness h;
    h.showOnScreen();

    // An entry outside the range leaves the label showing it; the knob stays at the end.
    h.typeIntoLabel ("depth", "150");
    h.press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (runLoopUntil ([&] { return ! h.label ("depth").isBeingEdited(); }));
    ASSERT_EQ (h.label ("depth").getText(), "150.00 %");

    // A press without movement, and a drag that stays at the end: no value change, the label is rewritten.
    const auto centre = h.knob ("depth").getBounds().getCentre();
    h.mouseDown (centre);
    // The press alone rewrites the label to the parameter's clamped value of 100, before any
    // movement.
    EXPECT_EQ (h.label ("depth").getText(), "100.00 %");
    h.mouseDrag (centre.translated (0, -30));
    h.mouseUp (centre.translated (0, -30));
    // The upward drag cannot go past the range end, so the value stays at 100.
    EXPECT_EQ (h.raw ("depth"), 100.0f);
}

TEST (ValueDisplay, DoubleClickReturnsAKnobToItsDefault)
{
    EditorHarness h;
    h.showOnScreen();

    // Each start value differs from the default, so the double-click has to move the value.
    const struct { const char* id; float start; const char* defaultText; } cases[] {
        { "depth", 20.0f, "100.00 %" }, { "speed", 2.0f, "1/16" }, { "output", -12.0f, "0 dB" },
    };

    for (const auto& c : cases)
    {
        h.setRaw (c.id, c.start);
        h.ear.reset();

        const auto centre = h.knob (c.id).getBounds().getCentre();
        h.click (centre);
        // Two clicks at the same spot, with no loop run between them, form the double-click.
        h.click (centre);

        EXPECT_EQ (h.label (c.id).getText(), juce::String (c.defaultText)) << c.id;
        EXPECT_EQ (h.raw (c.id), h.parameter (c.id).convertFrom0to1 (h.parameter (c.id).getDefaultValue())) << c.id;
        // Equal counts, whether zero or not, show that no gesture is left open.
        EXPECT_EQ (h.ear.gestureBegins, h.ear.gestureEnds) << c.id;
        runLoopFor (400); // past the double-click interval before the next knob
    }
}

TEST (ValueDisplay, ClickingTheSwitchFlipsOnAndTheBackground)
{
    EditorHarness h;
    h.showOnScreen();
    h.ear.reset();

    // Pixels in this area must match the reference skin exactly for the expected switch state.
    const juce::Rectangle<int> switchArea { 360, 140, 80, 40 };
    const auto onIndex = h.parameter ("on").getParameterIndex();

    // The first click is expected to turn the switch off, so the test relies on "on" starting as
    // true.
    for (const auto expectedOn : { false, true })
    {
        h.click (h.onButton());

        EXPECT_EQ (h.raw ("on"), expectedOn ? 1.0f : 0.0f);
        EXPECT_EQ (h.onButton().getToggleState(), expectedOn);
        EXPECT_EQ (maxDifference (h.snapshot(), skinAtWindowSize (expectedOn), switchArea), 0);
        runLoopFor (400);
    }

    // Two clicks give two changes, each wrapped in its own gesture.
    EXPECT_EQ (h.ear.changes[onIndex], 2);
    EXPECT_EQ (h.ear.gestureBegins, 2);
    EXPECT_EQ (h.ear.gestureEnds, 2);
}
