/*
 * Builds the plug-in's window: a background picture chosen at each paint by the "on" parameter,
 * with controls pinned at fixed pixel spots over it. The constructor sizes the window before
 * initializeControls runs, so resized has already placed every control by then. paint reads the
 * parameter straight from the value-tree state, while resized only sets bounds. The destructor
 * clears each listed control's look-and-feel before the members are destroyed.
 */
#include "editor/MorvaneAudioProcessorEditor.h"

#include "BinaryData.h"

//==============================================================================
MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor (MorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& vts)
    : AudioProcessorEditor (p), valueTreeState (vts), audioProcessor (p)
{
    // resized() runs from here, so the controls have their bounds before they are set up.
    setSize (800, 500);
    initializeControls();
}

// Resetting each pointer first leaves no control referring to a look-and-feel that has already
// been destroyed.
MorvaneAudioProcessorEditor::~MorvaneAudioProcessorEditor()
{
    // The look-and-feels are members too and go before the controls.
    for (auto* control : std::initializer_list<juce::Component*> {
             &inputSlider, &inputLabel, &mixSlider, &mixLabel, &outputSlider, &outputLabel,
             &speedSlider, &refreshSlider, &depthSlider, &shapeSlider, &offsetSlider, &sliceSlider,
             &speedLabel, &refreshLabel, &depthLabel, &shapeLabel, &offsetLabel, &sliceLabel })
        control->setLookAndFeel (nullptr);
}

//==============================================================================
void MorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Any stored value above 0.5 counts as on, so a switch value of 0 or 1 maps directly to one of
    // the two skins.
    const auto on = valueTreeState.getRawParameterValue (onParamID)->load() > 0.5f;

    // ImageCache keeps the decoded picture, so repeated paints do not decode the PNG data again;
    // an image that fails to decode is skipped below.
    const auto image = on ? juce::ImageCache::getFromMemory (BinaryData::Morvane_Skin_On_png, BinaryData::Morvane_Skin_On_pngSize)
                          : juce::ImageCache::getFromMemory (BinaryData::Morvane_Skin_Off_png, BinaryData::Morvane_Skin_Off_pngSize);

    // The pictures are opaque, so nothing is filled underneath.
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void MorvaneAudioProcessorEditor::resized()
{
    // Fixed positions over the art, whatever the window's size.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] {
        { &onButton,      { 377, 151,  47,  23 } },
        { &speedSlider,   {  65, 149, 166, 166 } },
        { &refreshSlider, { 569, 149, 166, 166 } },
        { &speedLabel,    {  76,  88, 145,  25 } },
        { &refreshLabel,  { 579,  88, 145,  25 } },
        { &depthSlider,   { 334, 229,  38,  38 } },
        { &shapeSlider,   { 429, 229,  38,  38 } },
        { &offsetSlider,  { 334, 309,  38,  38 } },
        { &sliceSlider,   { 429, 309,  38,  38 } },
        { &depthLabel,    { 320, 212,  64,  13 } },
        { &shapeLabel,    { 415, 212,  64,  13 } },
        { &offsetLabel,   { 320, 293,  64,  13 } },
        { &sliceLabel,    { 415, 293,  64,  13 } },
        { &inputSlider,   {  46, 414,  38,  38 } },
        { &mixSlider,     { 375, 414,  38,  38 } },
        { &outputSlider,  { 703, 414,  38,  38 } },
        { &inputLabel,    {  33, 397,  64,  13 } },
        { &mixLabel,      { 362, 397,  64,  13 } },
        { &outputLabel,   { 690, 397,  64,  13 } },
    };

    // The bounds are in the art's 800 x 500 pixel space, which matches the size set in the
    // constructor.
    for (const auto& [control, bounds] : layout)
        control->setBounds (bounds);
}
