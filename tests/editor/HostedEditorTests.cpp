/*
 * Loads the built VST3 bundle through the project's plug-in loader and opens and closes its editor
 * five times in a window made by the host. Each round checks the size, that the window cannot be
 * resized, and that the active editor is cleared on close. Afterwards the instance must still turn
 * a silent block into a silent block.
 */
#include "tools/host/PluginLoader.h"

#include <gtest/gtest.h>

namespace
{
    const juce::File bundle { MORVANE_VST3_BUNDLE };

    bool runLoopUntil (const std::function<bool()>& done, int timeoutMs = 3000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }
}

//==============================================================================
TEST (HostedEditor, OpensAt800By500AndClosesAgainAndAgain)
{
    juce::String error;
    // Loads at 48 kHz with 512-sample blocks; error is filled in if loading fails.
    auto instance = morvane::host::loadPlugin (bundle, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->hasEditor());

    for (int round = 0; round < 5; ++round)
    {
        // The host's window: the plug-in's view is embedded in it once it is on the screen.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;

        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The size may only arrive after the plug-in's view is embedded, so the test waits up to 3
        // s for it.
        EXPECT_TRUE (runLoopUntil ([&] { return editor->getWidth() == 800 && editor->getHeight() == 500; }))
            << "round " << round << ": " << editor->getWidth() << " x " << editor->getHeight();
        EXPECT_FALSE (editor->isResizable()) << "round " << round;

        // A condition that never holds turns runLoopUntil into a timed 100 ms run of the loop.
        runLoopUntil ([] { return false; }, 100);
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        runLoopUntil ([] { return false; }, 50);

        EXPECT_EQ (instance->getActiveEditor(), nullptr) << "round " << round;
    }

    // The instance still works after its editor has come and gone.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    instance->prepareToPlay (48000.0, 512);
    instance->processBlock (buffer, midi);
    instance->releaseResources();
    // After the editor cycles, a cleared buffer must still come out with zero magnitude.
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}
