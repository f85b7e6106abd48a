#include "editor/MorvaneAudioProcessorEditor.h"

//==============================================================================
juce::String MorvaneAudioProcessorEditor::currentValueText (const juce::String& parameterID, const char* suffix) const
{
    // The parameter's own value, never the knob's position, and not the value-tree
    // state's raw copy either: that copy is updated by a parameter listener that the
    // framework calls after the knob's attachment, so during a change made on the
    // message thread (a typed entry, a host or a restore on that thread) it still
    // holds the previous value.
    const auto* parameter = valueTreeState.getParameter (parameterID);
    const auto value = suffix == nullptr ? (float) dynamic_cast<const juce::AudioParameterChoice&> (*parameter).getIndex()
                                         : dynamic_cast<const juce::AudioParameterFloat&> (*parameter).get();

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
