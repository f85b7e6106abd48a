#pragma once

#include "processor/MorvaneAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The plug-in's fixed 800 x 500 window: a background picture that follows "on",
    nine knobs with their editable value labels, and an invisible on/off switch
    over the one the picture draws.

    Members are declared in construction order: every attachment after the control
    it binds, the look-and-feels last (the destructor detaches the controls first).
*/
class MorvaneAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    MorvaneAudioProcessorEditor (MorvaneAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~MorvaneAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The note-division text of an index (truncated), or an empty string outside 0 to 19. */
    static juce::String noteDivisionName (float index);

    /** The index of the division whose text is exactly this one (case and blanks count), or -1. */
    static int noteDivisionIndex (juce::String text);

    //==============================================================================
    /** Draws the pointer of the large knobs. */
    class LargeSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LargeSliderLookAndFeel();

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

    /** Draws the pointer and the thin circle of the small knobs. */
    class SmallSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        SmallSliderLookAndFeel();

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

    /** Black label text; the labels' text editors are centred and have no outline. */
    class LargeLabelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LargeLabelLookAndFeel();

        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

    /** The same as LargeLabelLookAndFeel. */
    class SmallLabelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        SmallLabelLookAndFeel();

        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

private:
    //==============================================================================
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void initializeControls();

    // Handler bodies. A null suffix marks the two note-division parameters.
    juce::String currentValueText (const juce::String& parameterID, const char* suffix) const;
    void showCurrentValue (juce::Label&, const juce::String& parameterID, const char* suffix);
    void fillLabelEditor (juce::Label&, const juce::String& parameterID, const char* suffix);
    void commitLabelText (juce::Label&, const juce::String& parameterID, const char* suffix);

    //==============================================================================
    juce::Slider inputSlider;
    juce::Slider mixSlider;
    juce::Slider outputSlider;
    std::unique_ptr<SliderAttachment> inputAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment;
    juce::Label inputLabel;
    juce::Label mixLabel;
    juce::Label outputLabel;
    juce::ImageButton onButton;
    std::unique_ptr<ButtonAttachment> onAttachment;
    juce::Slider speedSlider;
    juce::Slider refreshSlider;
    juce::Slider depthSlider;
    juce::Slider shapeSlider;
    juce::Slider offsetSlider;
    juce::Slider sliceSlider;
    std::unique_ptr<SliderAttachment> speedAttachment;
    std::unique_ptr<SliderAttachment> refreshAttachment;
    std::unique_ptr<SliderAttachment> depthAttachment;
    std::unique_ptr<SliderAttachment> shapeAttachment;
    std::unique_ptr<SliderAttachment> offsetAttachment;
    std::unique_ptr<SliderAttachment> sliceAttachment;
    juce::Label speedLabel;
    juce::Label refreshLabel;
    juce::Label depthLabel;
    juce::Label shapeLabel;
    juce::Label offsetLabel;
    juce::Label sliceLabel;
    juce::AudioProcessorValueTreeState& valueTreeState;
    MorvaneAudioProcessor& audioProcessor;
    LargeSliderLookAndFeel largeSliderLookAndFeel;
    SmallSliderLookAndFeel smallSliderLookAndFeel;
    LargeLabelLookAndFeel largeLabelLookAndFeel;
    SmallLabelLookAndFeel smallLabelLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessorEditor)
};
