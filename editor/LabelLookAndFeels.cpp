/*
 * Two look-and-feels for the editor's value labels that do the same thing: each sets black text
 * with a transparent background and outlines, centres and fills a label's text editor through one
 * shared helper, and draws no editor outline.
 */
#include "editor/MorvaneAudioProcessorEditor.h"

namespace
{
    void setLabelColours (juce::LookAndFeel& lookAndFeel)
    {
        // Outline and background are transparent both at rest and while editing, so only the text
        // shows.
        lookAndFeel.setColour (juce::Label::textColourId, juce::Colours::black);
        lookAndFeel.setColour (juce::Label::outlineColourId, juce::Colours::transparentWhite);
        lookAndFeel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentWhite);
        lookAndFeel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);
    }

    /** Centres the text being typed (a label's editor is created left-aligned), then fills. */
    void fillLabelEditorBackground (juce::LookAndFeel_V4& lookAndFeel, juce::Graphics& g, int width, int height,
                                    juce::TextEditor& textEditor)
    {
        // Once the editor is centred this check fails, so later paints leave the justification
        // alone.
        if (textEditor.getJustificationType() != juce::Justification::centred)
            textEditor.setJustification (juce::Justification::centred);

        // Editors inside an alert window get a plain rectangle in their own background colour.
        if (dynamic_cast<juce::AlertWindow*> (textEditor.getParentComponent()) != nullptr)
        {
            g.setColour (textEditor.findColour (juce::TextEditor::backgroundColourId));
            g.fillRect (0, 0, width, height);
            return;
        }

        // The qualified call runs LookAndFeel_V2's version directly, skipping LookAndFeel_V4's own
        // override of it.
        lookAndFeel.LookAndFeel_V2::fillTextEditorBackground (g, width, height, textEditor);
    }
}

//==============================================================================
MorvaneAudioProcessorEditor::LargeLabelLookAndFeel::LargeLabelLookAndFeel()
{
    setLabelColours (*this);
}

void MorvaneAudioProcessorEditor::LargeLabelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                                                  juce::TextEditor& textEditor)
{
    fillLabelEditorBackground (*this, g, width, height, textEditor);
}

// Empty, so no outline is drawn around a label's editor.
void MorvaneAudioProcessorEditor::LargeLabelLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
MorvaneAudioProcessorEditor::SmallLabelLookAndFeel::SmallLabelLookAndFeel()
{
    setLabelColours (*this);
}

void MorvaneAudioProcessorEditor::SmallLabelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                                                  juce::TextEditor& textEditor)
{
    fillLabelEditorBackground (*this, g, width, height, textEditor);
}

// Empty, as in the large look-and-feel, so no outline is drawn around the editor.
void MorvaneAudioProcessorEditor::SmallLabelLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}
