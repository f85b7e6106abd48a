#include "editor/MorvaneAudioProcessorEditor.h"

//==============================================================================
juce::String MorvaneAudioProcessorEditor::currentValueText (const juce::String& parameterID, const char* suffix) const
{
    // The parameter's own value, never the knob's position.
    const auto value = valueTreeState.getRawParameterValue (parameterID)->load();

    return suffix == nullptr ? noteDivisionName (value)
                             : audioProcessor.formatParameterValue (value, suffix);
}

void MorvaneAudioProcessorEditor::showCurrentValue (juce::Label& label, const juce::String& parameterID, const char* suffix)
{
    const auto text = currentValueText (parameterID, suffix);

    // setText closes an open text editor, and closing it would commit the label's old
    // text over this newer value (host automation, a restored state). The newer value
    // wins: the editor closes without committing, and what was typed is dropped.
    if (label.isBeingEdited())
    {
        const juce::ScopedValueSetter<std::function<void()>> noCommit (label.onEditorHide, nullptr);
        label.setText (text, juce::dontSendNotification);
        return;
    }

    label.setText (text, juce::dontSendNotification);
}
