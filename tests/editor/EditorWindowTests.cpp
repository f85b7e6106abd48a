/*
 * Checks the editor's window geometry and painting. The editor is a fixed 800 by 500 size, and
 * each child has the expected type, bounds, visibility and cursor. Labels sit centred above their
 * knobs and keep their places at other sizes. The background follows the on parameter and
 * stretches to the window, the switch repaints after a change from another thread, and repeated
 * open and close cycles leave no assertions, changes or active editor behind.
 */
#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace
{
    // One expected child: its index in the editor, the kind returned by kindOf, and its bounds in
    // editor coordinates.
    struct Placement
    {
        int childIndex; // the order of set-up
        const char* kind;
        juce::Rectangle<int> bounds;
    };

    // Children in set-up order: the switch, then each knob followed by its label.
    const Placement placements[] {
        {  0, "button", { 377, 151,  47,  23 } },
        {  1, "slider", {  65, 149, 166, 166 } }, {  2, "label", {  76,  88, 145, 25 } }, // speed
        {  3, "slider", { 569, 149, 166, 166 } }, {  4, "label", { 579,  88, 145, 25 } }, // refresh
        {  5, "slider", { 334, 229,  38,  38 } }, {  6, "label", { 320, 212,  64, 13 } }, // depth
        {  7, "slider", { 429, 229,  38,  38 } }, {  8, "label", { 415, 212,  64, 13 } }, // shape
        {  9, "slider", { 334, 309,  38,  38 } }, { 10, "label", { 320, 293,  64, 13 } }, // offset
        { 11, "slider", { 429, 309,  38,  38 } }, { 12, "label", { 415, 293,  64, 13 } }, // slice
        { 13, "slider", {  46, 414,  38,  38 } }, { 14, "label", {  33, 397,  64, 13 } }, // input
        { 15, "slider", { 375, 414,  38,  38 } }, { 16, "label", { 362, 397,  64, 13 } }, // mix
        { 17, "slider", { 703, 414,  38,  38 } }, { 18, "label", { 690, 397,  64, 13 } }, // output
    };

    const char* kindOf (juce::Component* c)
    {
        if (dynamic_cast<juce::ImageButton*> (c) != nullptr) return "button";
        if (dynamic_cast<juce::Slider*> (c) != nullptr)      return "slider";
        if (dynamic_cast<juce::Label*> (c) != nullptr)       return "label";
        // Anything that is not one of the three control types yields "other", which fails the
        // comparison.
        return "other";
    }

    void expectLayout (const MorvaneAudioProcessorEditor& editor)
    {
        // An assertion rather than an expectation, so a wrong child count stops the test before
        // children are fetched by index.
        ASSERT_EQ (editor.getNumChildComponents(), (int) std::size (placements));

        for (const auto& p : placements)
        {
            auto* child = editor.getChildComponent (p.childIndex);
            EXPECT_STREQ (kindOf (child), p.kind) << "child " << p.childIndex;
            EXPECT_EQ (child->getBounds(), p.bounds) << "child " << p.childIndex;
            EXPECT_TRUE (child->isVisible()) << "child " << p.childIndex;
            // Every child must show the pointing-hand cursor.
            EXPECT_EQ (child->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor)) << "child " << p.childIndex;
        }
    }

    // Covers the switch at (377, 151, 47, 23) with a margin: x from 360 to 440 and y from 140 to
    // 180.
    const juce::Rectangle<int> switchArea { 360, 140, 80, 40 };
}

//==============================================================================
TEST (EditorWindow, IsAFixed800By500WindowWithItsControlsInPlace)
{
    EditorHarness h;

    EXPECT_EQ (h.editor->getWidth(), 800);
    EXPECT_EQ (h.editor->getHeight(), 500);
    EXPECT_FALSE (h.editor->isResizable());
    expectLayout (*h.editor);
}

TEST (EditorWindow, ControlsKeepTheirRectanglesAtAnotherSize)
{
    EditorHarness h;
    // At 1000 by 640, every control keeps the same rectangle; the positions are fixed, not scaled.
    h.editor->setSize (1000, 640);
    expectLayout (*h.editor);
}

TEST (EditorWindow, EachLabelIsCentredAboveItsKnob)
{
    EditorHarness h;

    for (const auto& spec : controlSpecs)
    {
        const auto knob = h.knob (spec.id).getBounds();
        const auto label = h.label (spec.id).getBounds();

        EXPECT_LE (label.getBottom(), knob.getY()) << spec.id;
        // For example, the depth knob's centre x is 334 + 19 = 353 and its label's is 320 + 32 =
        // 352, a difference of 1.
        EXPECT_LE (std::abs (label.getCentreX() - knob.getCentreX()), 1) << spec.id;
    }
}

TEST (EditorWindow, BackgroundFollowsOn)
{
    EditorHarness h;
    const auto onSkin = skinAtWindowSize (true);
    const auto offSkin = skinAtWindowSize (false);
    // Checks that the two skins differ by more than 40 in some channel inside switchArea, so the
    // comparisons below can tell them apart.
    ASSERT_GT (maxDifference (onSkin, offSkin, switchArea), 40) << "the two skins should differ at the switch";

    // A fresh editor paints exactly the on skin around the switch, since the switch starts on.
    EXPECT_EQ (maxDifference (h.snapshot(), onSkin, switchArea), 0);

    // When set from the message thread, the switch and the background follow at once, without
    // running the loop.
    h.setRaw ("on", 0.0f);
    EXPECT_FALSE (h.onButton().getToggleState());
    EXPECT_EQ (maxDifference (h.snapshot(), offSkin, switchArea), 0);

    h.setRaw ("on", 1.0f);
    EXPECT_EQ (maxDifference (h.snapshot(), onSkin, switchArea), 0);
}

TEST (EditorWindow, BackgroundIsStretchedOverAnotherSize)
{
    EditorHarness h;
    h.editor->setSize (400, 250);

    // Above the controls (which keep their places), the whole picture at half size.
    EXPECT_EQ (maxDifference (h.snapshot(), skinAtWindowSize (true, 400, 250), { 0, 0, 400, 85 }), 0);
    // Against the full-size skin the same strip differs, which shows the picture is scaled rather
    // than cropped.
    EXPECT_GT (maxDifference (h.snapshot(), skinAtWindowSize (true), { 0, 0, 400, 85 }), 40);
}

TEST (EditorWindow, SwitchRepaintsTheWholeWindowWhenOnChanges)
{
    EditorHarness h;
    h.showOnScreen();
    // Lets the window's first paints and focus handling settle before the handler is wrapped.
    runLoopFor (100);

    auto& button = h.onButton();
    int stateChanges = 0;
    const auto handler = button.onStateChange;
    // Counts state changes while still calling the editor's own handler, so the repaint still
    // happens.
    button.onStateChange = [&] { ++stateChanges; handler(); };

    // A host's change on another thread reaches the switch later, on the message thread.
    std::thread host ([&] { h.parameter ("on").setValueNotifyingHost (0.0f); });
    host.join();

    ASSERT_TRUE (runLoopUntil ([&] { return ! button.getToggleState(); }));
    // One change from the host must lead to exactly one state change of the switch.
    EXPECT_EQ (stateChanges, 1);
    EXPECT_EQ (maxDifference (h.snapshot(), skinAtWindowSize (false), switchArea), 0);
}

TEST (EditorWindow, ManyOpenAndCloseCyclesLeaveNothingBehind)
{
    // Debug builds report a look-and-feel deleted while a control still uses it (and
    // any other framework assertion) on std::cerr; AddressSanitizer catches a control
    // that paints with one. Release builds compile the reports out.
    EditorHarness h;
    h.setRaw ("depth", 25.0f);
    h.ear.reset();

    std::ostringstream reports;
    // std::cerr is sent to reports for the cycles below and restored afterwards.
    auto* const stderrBuffer = std::cerr.rdbuf (reports.rdbuf());

    for (int i = 0; i < 25; ++i)
    {
        h.openEditor();
        h.showOnScreen();
        runLoopFor (10);
        // Each new editor must read the stored value when it is built.
        EXPECT_EQ (h.label ("depth").getText(), "25.00 %");
        h.closeEditor();
    }

    std::cerr.rdbuf (stderrBuffer);

    EXPECT_EQ (reports.str().find ("JUCE Assertion"), std::string::npos) << reports.str();
    // Twenty-five open and close cycles must not set any parameter.
    EXPECT_EQ (h.ear.totalChanges(), 0);
    EXPECT_EQ (h.raw ("depth"), 25.0f);
    EXPECT_EQ (h.processor.getActiveEditor(), nullptr);
}
