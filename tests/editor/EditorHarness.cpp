/*
 * Test harness that owns a processor, a HostEar listener and an editor made through the processor.
 * The listener records what a host would be told. Controls are found by child index: the switch is
 * child 0, and the knob and label for controlSpecs entry i are children 1 + 2i and 2 + 2i. After
 * showOnScreen, the input helpers send synthetic mouse and key events through the window's peer.
 * Free helpers run the message loop with a deadline and compare snapshots against the skin images.
 */
#include "EditorHarness.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

//==============================================================================
void HostEar::reset()
{
    // Only the counters are cleared; lastValue keeps the last value reported for each parameter.
    for (auto& c : changes)
        c = 0;

    gestureBegins = 0;
    gestureEnds = 0;
}

int HostEar::totalChanges() const
{
    int total = 0;

    for (auto& c : changes)
        total += c.load();

    return total;
}

void HostEar::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // Parameter indices outside 0 to numParameters - 1 are dropped without being counted.
    if (index >= 0 && index < numParameters)
    {
        lastValue[index] = newValue;
        // The counters are atomic because a host can set a parameter from another thread, and the
        // listener is called on that thread.
        ++changes[index];
    }
}

//==============================================================================
EditorHarness::EditorHarness()
{
    // The listener is attached before the first editor opens, so anything the construction reports
    // is counted.
    processor.addListener (&ear);
    openEditor();
}

EditorHarness::~EditorHarness()
{
    // The editor goes before the listener is removed, the reverse of the construction order.
    closeEditor();
    processor.removeListener (&ear);
}

void EditorHarness::openEditor()
{
    // As the plug-in wrapper does: one editor at a time, registered with the processor.
    closeEditor();
    // createEditorIfNeeded hands back an existing active editor if there is one. Closing first
    // therefore forces a fresh editor, which the harness then owns. The dynamic_cast gives null if
    // the editor is of another type.
    editor.reset (dynamic_cast<MorvaneAudioProcessorEditor*> (processor.createEditorIfNeeded()));
}

void EditorHarness::closeEditor()
{
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());

    editor.reset();
}

juce::ImageButton& EditorHarness::onButton() const
{
    return *dynamic_cast<juce::ImageButton*> (editor->getChildComponent (0));
}

// Gives the position of id in controlSpecs. An unknown id records a test failure and falls back to
// 0 (speed), so the test keeps running.
static int pairIndex (const juce::String& id)
{
    for (int i = 0; i < (int) std::size (controlSpecs); ++i)
        if (id == controlSpecs[i].id)
            return i;

    ADD_FAILURE() << "no control for " << id;
    return 0;
}

juce::Slider& EditorHarness::knob (const juce::String& id) const
{
    // For example, "depth" is at position 2, so its knob is child 5 and its label is child 6.
    return *dynamic_cast<juce::Slider*> (editor->getChildComponent (1 + 2 * pairIndex (id)));
}

juce::Label& EditorHarness::label (const juce::String& id) const
{
    return *dynamic_cast<juce::Label*> (editor->getChildComponent (2 + 2 * pairIndex (id)));
}

juce::RangedAudioParameter& EditorHarness::parameter (const juce::String& id)
{
    return *processor.parameters.getParameter (id);
}

float EditorHarness::raw (const juce::String& id)
{
    // The value in the parameter's own units, such as 25 for 25 %.
    return processor.parameters.getRawParameterValue (id)->load();
}

void EditorHarness::setRaw (const juce::String& id, float value)
{
    auto& p = parameter (id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

juce::String EditorHarness::textFor (const juce::String& id, float value) const
{
    const auto& spec = controlSpecs[pairIndex (id)];

    // Speed and refresh have no suffix and show note-division names. The others use the
    // processor's formatting, so depth at 12.5 shows "12.50 %".
    return spec.suffix == nullptr ? MorvaneAudioProcessorEditor::noteDivisionName (value)
                                  : processor.formatParameterValue (value, spec.suffix);
}

//==============================================================================
void EditorHarness::showOnScreen()
{
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The window needs the keyboard focus for the labels' text editors to stay open.
    const auto focused = runLoopUntil ([this]
    {
        if (! peer().isFocused())
        {
            editor->toFront (true);
            peer().grabFocus();
        }

        return peer().isFocused();
    });

    ASSERT_TRUE (focused) << "the editor's window never got the keyboard focus";
}

juce::ComponentPeer& EditorHarness::peer() const
{
    auto* p = editor->getPeer();
    jassert (p != nullptr);
    return *p;
}

void EditorHarness::mouseEvent (juce::Point<int> position, juce::ModifierKeys mods)
{
    // Each timestamp is at least 10 ms later than the one before, so events stay in order even
    // when the clock has not moved.
    eventTime = juce::jmax (eventTime + 10, juce::Time::currentTimeMillis());
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime);
}

void EditorHarness::mouseDown (juce::Point<int> position, juce::ModifierKeys extra)
{
    // First an event with no button at the spot, as a real pointer arrives before it presses. Then
    // the press with the left button plus any extra modifiers.
    mouseEvent (position, {});
    mouseEvent (position, extra.withFlags (juce::ModifierKeys::leftButtonModifier));
}

void EditorHarness::mouseDrag (juce::Point<int> position)
{
    mouseEvent (position, juce::ModifierKeys::leftButtonModifier);
}

void EditorHarness::mouseUp (juce::Point<int> position)
{
    // No button flags on an event means the button has been released.
    mouseEvent (position, {});
}

void EditorHarness::click (juce::Point<int> position)
{
    mouseDown (position);
    mouseUp (position);
}

void EditorHarness::click (juce::Component& c)
{
    // Converts the component's bounds from its parent's coordinates into the editor's, then clicks
    // at their centre.
    click (editor->getLocalArea (c.getParentComponent(), c.getBounds()).getCentre());
}

void EditorHarness::press (const juce::KeyPress& key)
{
    peer().handleKeyPress (key);
}

void EditorHarness::type (const juce::String& text)
{
    for (auto c : text)
        press (juce::KeyPress ((int) juce::CharacterFunctions::toUpperCase (c), {}, c));
}

void EditorHarness::typeIntoLabel (const juce::String& id, const juce::String& text)
{
    auto& l = label (id);
    // The labels open their text editor on a single click, so one click must leave the label in
    // edit mode.
    click (l);
    ASSERT_TRUE (l.isBeingEdited()) << id;

    // A person types after the messages of the click have been handled; one of them
    // (the text editor's own value update) would otherwise overwrite the typing.
    // Messages are handled in order, so once one posted now has run, they all have.
    auto handled = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    ASSERT_TRUE (runLoopUntil ([handled] { return handled->load(); }, 10000)) << id;

    // An empty entry: clear the selected value.
    if (text.isEmpty())
        press (juce::KeyPress (juce::KeyPress::backspaceKey));
    else
        type (text);
}

juce::Image EditorHarness::snapshot() const
{
    // Renders the editor at scale 1, children included, without needing it on screen.
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
}

//==============================================================================
bool runLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    // done() is checked before each 5 ms slice of the loop, so the function returns true at once
    // if it already holds.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void runLoopFor (int milliseconds)
{
    // Always runs for the full time, with no condition to stop early.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::Image skinAtWindowSize (bool on, int width, int height)
{
    const auto skin = on ? juce::ImageCache::getFromMemory (BinaryData::Morvane_Skin_On_png, BinaryData::Morvane_Skin_On_pngSize)
                         : juce::ImageCache::getFromMemory (BinaryData::Morvane_Skin_Off_png, BinaryData::Morvane_Skin_Off_pngSize);

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // stretchToFit scales the skin to exactly width by height, ignoring its aspect ratio.
    g.drawImage (skin, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::stretchToFit);
    return image;
}

int maxDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Both images must cover the whole area, since pixels are read from both at the same
    // coordinates.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int worst = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ca = da.getPixelColour (x, y);
            const auto cb = db.getPixelColour (x, y);

            // Alpha is ignored. For example, (10, 200, 30) against (12, 190, 30) gives 10.
            worst = juce::jmax (worst,
                                std::abs ((int) ca.getRed() - (int) cb.getRed()),
                                std::abs ((int) ca.getGreen() - (int) cb.getGreen()),
                                std::abs ((int) ca.getBlue() - (int) cb.getBlue()));
        }
    }

    return worst;
}
