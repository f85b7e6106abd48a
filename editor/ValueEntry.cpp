#include "editor/MorvaneAudioProcessorEditor.h"

#include <cmath>

//==============================================================================
void MorvaneAudioProcessorEditor::fillLabelEditor (juce::Label& label, const juce::String& parameterID, const char* suffix)
{
    // The label may still show an entry outside the range; the editor opens on the actual value.
    if (auto* editor = label.getCurrentTextEditor())
    {
        const auto text = currentValueText (parameterID, suffix);
        editor->setText (text);
        editor->setHighlightedRegion ({ 0, text.length() });
    }
}

void MorvaneAudioProcessorEditor::commitLabelText (juce::Label& label, const juce::String& parameterID, const char* suffix)
{
    auto* parameter = valueTreeState.getParameter (parameterID);
    const auto text = label.getText();

    // Committed with no gesture and no comparison: the host hears every entry once,
    // even one that repeats the current value (Escape commits the old text again).
    // The knob's handler rewrites the label during the commit; the text set here is the last.
    if (suffix == nullptr)
    {
        const auto index = noteDivisionIndex (text);

        if (index < 0)
        {
            label.setText (currentValueText (parameterID, suffix), juce::dontSendNotification);
            return;
        }

        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        label.setText (noteDivisionName ((float) index), juce::dontSendNotification);
        return;
    }

    const auto value = text.getFloatValue();

    // "nan" would pass the range's clamp untouched; a parameter must never hold it.
    if (std::isnan (value))
    {
        label.setText (currentValueText (parameterID, suffix), juce::dontSendNotification);
        return;
    }

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    // The number as read, before snapping and clamping: 150 in a 0..100 label shows 150.00 %.
    label.setText (audioProcessor.formatParameterValue (value, suffix), juce::dontSendNotification);
}
