/*
 * Builds the editor's controls: a toggle for the on parameter and nine rotary knobs, each bound to
 * its parameter by an attachment and paired with an editable label in one of two fonts. Every
 * label shows currentValueText for its parameter, and that text is refreshed when a drag starts
 * and when the knob's value changes. Opening a label's editor calls fillLabelEditor and closing it
 * calls commitLabelText, each with the same parameter ID and suffix as the knob. The note division
 * helpers map between an index and the text of the noteDivisions table, in both directions.
 */
#include "editor/MorvaneAudioProcessorEditor.h"

#include "BinaryData.h"

namespace
{
    /** A label font of this typeface and height. JUCE 7 has no juce::FontOptions:
        Font (typeface) followed by setHeight stands for FontOptions (typeface) with
        setHeight, and keeps the embedded typeface (a font made by family name would
        silently fall back to a system font). */
    juce::Font makeLabelFont (const juce::Typeface::Ptr& typeface, float height)
    {
        juce::Font font (typeface);
        font.setHeight (height);
        return font;
    }
}

//==============================================================================
void MorvaneAudioProcessorEditor::initializeControls()
{
    // Decoded once per process and shared by every later editor.
    static const juce::Typeface::Ptr largeTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf,
                                                                                            (size_t) BinaryData::DMSansRegular_ttfSize);
    // The two statics decode the same embedded font data into separate typefaces, one for each
    // label size.
    const auto largeFont = makeLabelFont (largeTypeface, 25.0f);

    static const juce::Typeface::Ptr smallTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf,
                                                                                            (size_t) BinaryData::DMSansRegular_ttfSize);
    const auto smallFont = makeLabelFont (smallTypeface, 13.0f);

    //==============================================================================
    onButton.setState (juce::Button::buttonNormal);
    onButton.setClickingTogglesState (true);
    onButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (onButton);
    // Created before onStateChange is set, in the same order the knobs below follow.
    onAttachment = std::make_unique<ButtonAttachment> (valueTreeState, onParamID, onButton);
    onButton.onStateChange = [this] { repaint(); };

    //==============================================================================
    struct ControlPair
    {
        // The fields are references to editor members and to the two local fonts, which live only
        // for this function; each font is read only by setFont, which keeps its own copy.
        juce::Slider& knob;
        juce::LookAndFeel& knobLookAndFeel;
        std::unique_ptr<SliderAttachment>& attachment;
        juce::Label& label;
        const juce::Font& font;
        const juce::String& parameterID;
        const char* suffix; // nullptr: the label shows a note division
    };

    // Each attachment is made before its knob's handlers exist, so its first update runs none of them.
    const ControlPair pairs[] {
        { speedSlider,   largeSliderLookAndFeel, speedAttachment,   speedLabel,   largeFont, speedParamID,   nullptr },
        { refreshSlider, largeSliderLookAndFeel, refreshAttachment, refreshLabel, largeFont, refreshParamID, nullptr },
        { depthSlider,   smallSliderLookAndFeel, depthAttachment,   depthLabel,   smallFont, depthParamID,   " %" },
        { shapeSlider,   smallSliderLookAndFeel, shapeAttachment,   shapeLabel,   smallFont, shapeParamID,   " %" },
        { offsetSlider,  smallSliderLookAndFeel, offsetAttachment,  offsetLabel,  smallFont, offsetParamID,  " %" },
        { sliceSlider,   smallSliderLookAndFeel, sliceAttachment,   sliceLabel,   smallFont, sliceParamID,   " %" },
        { inputSlider,   smallSliderLookAndFeel, inputAttachment,   inputLabel,   smallFont, inputParamID,   " dB" },
        { mixSlider,     smallSliderLookAndFeel, mixAttachment,     mixLabel,     smallFont, mixParamID,     " %" },
        { outputSlider,  smallSliderLookAndFeel, outputAttachment,  outputLabel,  smallFont, outputParamID,  " dB" },
    };

    for (const auto& pair : pairs)
    {
        auto& knob = pair.knob;
        auto& label = pair.label;
        const auto& parameterID = pair.parameterID;
        // The suffixes are string literals, so the handlers copy the pointer, while the label and
        // parameter ID are captured by reference and must outlive the knob and the label.
        const auto* suffix = pair.suffix;

        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setLookAndFeel (&pair.knobLookAndFeel);
        knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (knob);
        pair.attachment = std::make_unique<SliderAttachment> (valueTreeState, parameterID, knob);
        // Dragging shows the value from the moment it starts, before anything changes.
        knob.onDragStart   = [this, &label, &parameterID, suffix] { showCurrentValue (label, parameterID, suffix); };
        knob.onValueChange = [this, &label, &parameterID, suffix] { showCurrentValue (label, parameterID, suffix); };

        label.setFont (pair.font);
        label.setJustificationType (juce::Justification::centred);
        label.setHasFocusOutline (false);
        // Editing opens on a single click and not on a double click, and losing focus keeps the
        // typed text rather than discarding it.
        label.setEditable (true, false, false);
        label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Small and large labels alike take the large label look-and-feel; only their font
        // differs.
        label.setLookAndFeel (&largeLabelLookAndFeel);
        // Set without a notification, so no label listener runs for the initial text.
        label.setText (currentValueText (parameterID, suffix), juce::dontSendNotification);
        addAndMakeVisible (label);
        label.onEditorShow = [this, &label, &parameterID, suffix] { fillLabelEditor (label, parameterID, suffix); };
        label.onEditorHide = [this, &label, &parameterID, suffix] { commitLabelText (label, parameterID, suffix); };
    }
}

//==============================================================================
juce::String MorvaneAudioProcessorEditor::noteDivisionName (float index)
{
    // Truncation toward zero; NaN, the infinities and huge magnitudes have no index.
    if (! (index > -1.0f && index < (float) numNoteDivisions))
        return {};

    // Only values above -1 and below numNoteDivisions reach here, so the cast stays in range: 2.7
    // gives index 2, and -0.5 truncates to 0.
    return noteDivisions[(size_t) (int) index].text;
}

// Makes an exact, case-sensitive comparison against each entry's text in order; the first match
// wins and -1 means none matched.
int MorvaneAudioProcessorEditor::noteDivisionIndex (juce::String text)
{
    for (int i = 0; i < numNoteDivisions; ++i)
        if (text == noteDivisions[(size_t) i].text)
            return i;

    return -1;
}
