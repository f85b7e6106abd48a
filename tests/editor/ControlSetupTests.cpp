/*
 * Checks how the editor sets up its knobs and labels. It checks the label texts for default and
 * restored values, and that building the editor sends nothing to the host. It also checks each
 * slider's style, range and rotary arc, how the labels edit, and the two label fonts. The static
 * note-division name and index lookups are tested too. Every control is reached through
 * EditorHarness, which finds a knob or label by its position in controlSpecs.
 */
#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // One restored parameter: its id, a value in the parameter's own units, and the text its label
    // must show once an editor opens after the restore.
    struct Restored
    {
        const char* id;
        float value;
        const char* text;
    };

    // Pairs the texts with controlSpecs in order, so the list must hold one text for each of the
    // nine entries; the iterator is advanced without a bounds check.
    void expectTexts (const EditorHarness& h, std::initializer_list<const char*> texts)
    {
        auto text = texts.begin();

        for (const auto& spec : controlSpecs)
            EXPECT_EQ (h.label (spec.id).getText(), juce::String (*text++)) << spec.id;
    }
}

//==============================================================================
TEST (ControlSetup, LabelsShowTheDefaults)
{
    EditorHarness h;
    // In controlSpecs order: speed, refresh, depth, shape, offset, slice, input, mix, output.
    expectTexts (h, { "1/16", "1/2", "100.00 %", "50.00 %", "0 %", "0 %", "0 dB", "100.00 %", "0 dB" });
}

TEST (ControlSetup, AnEditorOpenedAfterARestoreShowsTheRestoredValues)
{
    EditorHarness h;
    // With no editor open during the restore, the new editor can only learn the values while it is
    // being built.
    h.closeEditor();

    // A second processor produces the saved state, so h.processor changes only through
    // setStateInformation.
    MorvaneAudioProcessor other;
    // The speed value 13 and the refresh value 19 are note-division indices and show "1/4" and "2
    // BARS". The others show two decimals and a suffix, and -0.01 dB checks that a small negative
    // keeps its sign.
    const Restored values[] {
        { "speed", 13.0f, "1/4" }, { "refresh", 19.0f, "2 BARS" }, { "depth", 12.5f, "12.50 %" },
        { "shape", 0.0f, "0 %" },  { "offset", 99.99f, "99.99 %" }, { "slice", -50.0f, "-50.00 %" },
        { "input", -24.0f, "-24.00 dB" }, { "mix", 33.33f, "33.33 %" }, { "output", -0.01f, "-0.01 dB" },
    };

    for (const auto& v : values)
    {
        auto* p = other.parameters.getParameter (v.id);
        // convertTo0to1 maps the value in the parameter's units to the normalised value that
        // setValueNotifyingHost takes.
        p->setValueNotifyingHost (p->convertTo0to1 (v.value));
    }

    juce::MemoryBlock state;
    other.getStateInformation (state);
    h.processor.setStateInformation (state.getData(), (int) state.getSize());
    h.openEditor();

    for (const auto& v : values)
    {
        EXPECT_EQ (h.label (v.id).getText(), juce::String (v.text)) << v.id;
        // The tolerance covers the float round trip through the normalised form and the saved
        // state.
        EXPECT_NEAR (h.knob (v.id).getValue(), v.value, 1.0e-4) << v.id;
    }
}

TEST (ControlSetup, BuildingTheEditorTellsTheHostNothing)
{
    EditorHarness h;
    h.closeEditor();
    h.setRaw ("shape", 20.0f);
    // Changes are set while the editor is closed and the counters then cleared, so only what
    // opening the editor causes is counted.
    h.ear.reset();

    h.openEditor();
    // Runs the loop for 50 ms so that any update posted during construction has run before the
    // counts are read.
    runLoopFor (50);

    // A handler running during set-up would show up here: the attachments' first
    // updates and the first label texts must reach neither the host nor a parameter.
    EXPECT_EQ (h.ear.totalChanges(), 0);
    EXPECT_EQ (h.ear.gestureBegins, 0);
    EXPECT_EQ (h.label ("shape").getText(), "20.00 %");
}

TEST (ControlSetup, KnobsAreBoundRotaryKnobsWithoutTextBox)
{
    EditorHarness h;

    for (const auto& spec : controlSpecs)
    {
        auto& knob = h.knob (spec.id);
        auto& p = h.parameter (spec.id);
        // The range is in the parameter's own units, the same units the knob uses.
        const auto range = p.getNormalisableRange();

        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag) << spec.id;
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox) << spec.id;
        EXPECT_EQ (knob.getMinimum(), range.start) << spec.id;
        EXPECT_EQ (knob.getMaximum(), range.end) << spec.id;
        EXPECT_EQ (knob.getInterval(), range.interval) << spec.id;
        // A double-click returns the knob to the parameter's default, converted from normalised
        // form into the knob's units.
        EXPECT_EQ (knob.getDoubleClickReturnValue(), range.convertFrom0to1 (p.getDefaultValue())) << spec.id;

        const auto rotary = knob.getRotaryParameters();
        // 1.2π to 2.8π is an arc of 288°, symmetric about straight up (2π). With angles measured
        // clockwise from up, the minimum sits at 216° and the maximum at 144°.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.2f) << spec.id;
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.8f) << spec.id;
        EXPECT_TRUE (rotary.stopAtEnd) << spec.id;
    }

    // The switch flips its own state when clicked, and it starts on with a fresh processor.
    EXPECT_TRUE (h.onButton().getClickingTogglesState());
    EXPECT_TRUE (h.onButton().getToggleState());
}

TEST (ControlSetup, LabelsAreCentredAndEditOnASingleClick)
{
    EditorHarness h;

    for (const auto& spec : controlSpecs)
    {
        auto& label = h.label (spec.id);

        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred) << spec.id;
        // A single click opens the text editor, and losing focus keeps the typed text rather than
        // throwing it away.
        EXPECT_TRUE (label.isEditableOnSingleClick()) << spec.id;
        EXPECT_FALSE (label.isEditableOnDoubleClick()) << spec.id;
        EXPECT_FALSE (label.doesLossOfFocusDiscardChanges()) << spec.id;
        EXPECT_FALSE (label.hasFocusOutline()) << spec.id;
    }
}

TEST (ControlSetup, LabelFontsAreTheEmbeddedTypefaceAtTwoHeights)
{
    // Two harnesses give two processors and two editors in one process, so the test can check that
    // typeface objects are shared between them.
    EditorHarness first;
    EditorHarness second;

    // The speed label uses the large font and the depth label the small one; the loop below checks
    // every other label against these two.
    const auto largeTypeface = first.label ("speed").getFont().getTypefacePtr();
    const auto smallTypeface = first.label ("depth").getFont().getTypefacePtr();

    ASSERT_NE (largeTypeface, nullptr);
    ASSERT_NE (smallTypeface, nullptr);
    EXPECT_EQ (largeTypeface->getName(), "DM Sans");
    EXPECT_EQ (smallTypeface->getName(), "DM Sans");
    EXPECT_EQ (largeTypeface->getStyle(), "Regular");
    EXPECT_NE (largeTypeface, smallTypeface) << "one typeface for each label size";

    for (const auto* h : { &first, &second })
    {
        for (const auto& spec : controlSpecs)
        {
            // Only speed and refresh use the 25 px font; every other label uses 13 px.
            const auto large = juce::String (spec.id) == "speed" || juce::String (spec.id) == "refresh";
            const auto font = h->label (spec.id).getFont();

            // The same objects in both editors: the font file is decoded once per process.
            EXPECT_EQ (font.getTypefacePtr(), large ? largeTypeface : smallTypeface) << spec.id;
            EXPECT_FLOAT_EQ (font.getHeight(), large ? 25.0f : 13.0f) << spec.id;
        }
    }
}

//==============================================================================
TEST (NoteDivisions, NameOfAnIndex)
{
    // Fractional indices are cut toward zero: 7.99 gives index 7 ("1/16") and -0.5 gives index 0.
    // Index 20 and above, -1 and below, huge values, NaN and both infinities all give an empty
    // name.
    const struct { float index; const char* name; } cases[] {
        { 7.0f, "1/16" }, { 7.99f, "1/16" }, { 19.5f, "2 BARS" }, { -0.5f, "1/64 T" }, { 0.0f, "1/64 T" },
        { 18.0f, "1 BAR" }, { 20.0f, "" }, { -1.0f, "" }, { 1.0e10f, "" }, { -1.0e10f, "" },
        { std::numeric_limits<float>::quiet_NaN(), "" },
        { std::numeric_limits<float>::infinity(), "" }, { -std::numeric_limits<float>::infinity(), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MorvaneAudioProcessorEditor::noteDivisionName (c.index), juce::String (c.name)) << c.index;

    // Each entry of the table is found again from its integer index.
    for (int i = 0; i < numNoteDivisions; ++i)
        EXPECT_EQ (MorvaneAudioProcessorEditor::noteDivisionName ((float) i), juce::String (noteDivisions[(size_t) i].text));
}

TEST (NoteDivisions, IndexOfAText)
{
    // Only an exact match counts. A different case, an extra or missing space, a partial text, or
    // a bare number like "7" all give -1.
    const struct { const char* text; int index; } cases[] {
        { "1/16", 7 }, { "1/64 T", 0 }, { "2 BARS", 19 }, { "1/4 D", 14 },
        { "", -1 }, { "1/16 ", -1 }, { " 1/16", -1 }, { "1/16 t", -1 }, { "1/16T", -1 }, { "1 bar", -1 },
        { "7", -1 }, { "1/1", -1 }, { "2 BARS2", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MorvaneAudioProcessorEditor::noteDivisionIndex (c.text), c.index) << "'" << c.text << "'";

    // Each table text maps back to its own index, which also requires every text in the table to
    // be distinct.
    for (int i = 0; i < numNoteDivisions; ++i)
        EXPECT_EQ (MorvaneAudioProcessorEditor::noteDivisionIndex (noteDivisions[(size_t) i].text), i);
}
