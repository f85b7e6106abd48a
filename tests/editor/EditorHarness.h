#pragma once

#include "editor/MorvaneAudioProcessorEditor.h"

#include <atomic>
#include <functional>
#include <memory>

//==============================================================================
/** What a host hears from the processor: value changes and gestures, per parameter. */
struct HostEar final : juce::AudioProcessorListener
{
    static constexpr int numParameters = 10;

    std::atomic<int> changes[numParameters] {};
    std::atomic<float> lastValue[numParameters] {};
    std::atomic<int> gestureBegins { 0 }, gestureEnds { 0 };

    void reset();
    int totalChanges() const;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
};

//==============================================================================
/** One knob and label pair, in the order the editor sets them up (and adds them as children). */
struct ControlSpec
{
    const char* id;
    const char* suffix; // nullptr: a note division
};

inline constexpr ControlSpec controlSpecs[] {
    { "speed", nullptr }, { "refresh", nullptr }, { "depth", " %" }, { "shape", " %" }, { "offset", " %" },
    { "slice", " %" },    { "input", " dB" },     { "mix", " %" },   { "output", " dB" },
};

//==============================================================================
/** A processor with its editor, reached through the editor's children. */
class EditorHarness
{
public:
    EditorHarness();
    ~EditorHarness();

    MorvaneAudioProcessor processor;
    HostEar ear;
    std::unique_ptr<MorvaneAudioProcessorEditor> editor;

    void openEditor();
    void closeEditor();

    juce::ImageButton& onButton() const;
    juce::Slider& knob (const juce::String& id) const;
    juce::Label& label (const juce::String& id) const;

    juce::RangedAudioParameter& parameter (const juce::String& id);
    float raw (const juce::String& id);

    /** Sets a parameter in its own units from the message thread, as a host would. */
    void setRaw (const juce::String& id, float value);

    /** The text a label should show for a value. */
    juce::String textFor (const juce::String& id, float value) const;

    //==============================================================================
    // Real input, through the window's peer. The editor must be on the screen.
    void showOnScreen();
    void mouseDown (juce::Point<int> positionInEditor, juce::ModifierKeys extra = {});
    void mouseDrag (juce::Point<int> positionInEditor);
    void mouseUp (juce::Point<int> positionInEditor);
    void click (juce::Point<int> positionInEditor);
    void click (juce::Component&);
    void press (const juce::KeyPress&);
    void type (const juce::String& text);

    /** Opens a label's text editor with a click and types over its selection. */
    void typeIntoLabel (const juce::String& id, const juce::String& text);

    juce::Image snapshot() const;

private:
    juce::ComponentPeer& peer() const;
    void mouseEvent (juce::Point<int>, juce::ModifierKeys);

    juce::int64 eventTime = 0;
};

//==============================================================================
/** Runs the message loop until done() holds or the time is up; answers done(). */
bool runLoopUntil (const std::function<bool()>& done, int timeoutMs = 3000);
void runLoopFor (int milliseconds);

/** A skin picture drawn the way the editor draws its background, by default at 800 x 500. */
juce::Image skinAtWindowSize (bool on, int width = 800, int height = 500);

/** Largest difference of any channel between two images in an area. */
int maxDifference (const juce::Image&, const juce::Image&, juce::Rectangle<int> area);
