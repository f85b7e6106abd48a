// The plug-in's state as a VST3 host saves and restores it: the wrapper's
// component state around the processor's block, round trips, and a project
// reopened in a fresh instance.

#include "tests/host/HostTestEnvironment.h"

#include <cstring>

namespace
{
    using morvane::host::findParameter;

    const char* const ids[] { "on", "speed", "refresh", "depth", "shape", "offset", "slice", "input", "mix", "output" };

    // Normalised settings away from the defaults, each on its parameter's grid.
    const float settingA[] { 0.0f, 13.0f / 19.0f, 4.0f / 19.0f, 0.25f, 0.8f, 0.5f, 0.75f, 0.25f, 0.4f, 0.625f };
    const float settingB[] { 1.0f, 2.0f / 19.0f, 18.0f / 19.0f, 0.9f, 0.1f, 0.05f, 0.2f, 0.9f, 0.95f, 0.125f };

    void apply (juce::AudioProcessor& plugin, const float (&setting)[10])
    {
        for (size_t i = 0; i < std::size (ids); ++i)
            findParameter (plugin, ids[i])->setValueNotifyingHost (setting[i]);
    }

    /** Applies the setting, then saves as the host does. */
    juce::MemoryBlock saveWith (juce::AudioProcessor& plugin, const float (&setting)[10])
    {
        apply (plugin, setting);
        juce::MemoryBlock saved;
        plugin.getStateInformation (saved);
        return saved;
    }

    void expectSetting (juce::AudioProcessor& plugin, const float (&setting)[10])
    {
        for (size_t i = 0; i < std::size (ids); ++i)
            EXPECT_NEAR (findParameter (plugin, ids[i])->getValue(), setting[i], 1.0e-5f) << ids[i];
    }

    /** The component state inside JUCE's hosting blob: what the host stores. */
    juce::MemoryBlock componentState (const juce::MemoryBlock& hostBlob)
    {
        juce::MemoryBlock component;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
            if (auto* child = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (child->getAllSubText());

        return component;
    }

    juce::AudioProcessorParameter* bypassOf (juce::AudioPluginInstance& plugin)
    {
        return plugin.getBypassParameter();
    }
}

//==============================================================================
TEST (HostedState, RestoresEveryValueInTheSameAndInAFreshInstance)
{
    auto first = loadBuiltPlugin();
    ASSERT_NE (first, nullptr);

    const auto saved = saveWith (*first, settingA);

    apply (*first, settingB);
    expectSetting (*first, settingB);

    first->setStateInformation (saved.getData(), (int) saved.getSize());
    expectSetting (*first, settingA);

    // A host reopening the project.
    auto fresh = loadBuiltPlugin();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    expectSetting (*fresh, settingA);

    juce::MemoryBlock savedAgain;
    fresh->getStateInformation (savedAgain);
    EXPECT_EQ (componentState (savedAgain), componentState (saved));
}

TEST (HostedState, ComponentStateIsTheProcessorBlockThenTheWrappersPrivateData)
{
    for (const bool bypassed : { false, true })
    {
        auto plugin = loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (bypassOf (*plugin), nullptr);

        apply (*plugin, settingA);
        bypassOf (*plugin)->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

        juce::MemoryBlock hostBlob;
        plugin->getStateInformation (hostBlob);
        const auto state = componentState (hostBlob);
        const auto* bytes = static_cast<const uint8_t*> (state.getData());
        const auto size = state.getSize();
        ASSERT_GT (size, 40u);

        // The processor's block: "VC2!", the text length, one line of XML, a zero byte.
        EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
        const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
        ASSERT_LT (9 + textLength + 8 + 8 + 15, size);
        const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), textLength);
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>")) << text;
        EXPECT_TRUE (text.endsWith ("</PARAMETERS>")) << text;
        EXPECT_FALSE (text.containsChar ('\n'));
        EXPECT_EQ (bytes[8 + textLength], 0);

        // Then 8 zero bytes, the private tree, its 64-bit length and the marker.
        const auto privateStart = 9 + textLength + 8;

        for (size_t i = 9 + textLength; i < privateStart; ++i)
            EXPECT_EQ (bytes[i], 0) << i;

        EXPECT_EQ (std::memcmp (bytes + size - 15, "JUCEPrivateData", 15), 0);
        const auto privateLength = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + size - 23);
        EXPECT_EQ (privateStart + privateLength + 8 + 15, size);

        const auto privateData = juce::ValueTree::readFromData (bytes + privateStart, privateLength);
        EXPECT_EQ (privateData.getType().toString(), "JUCEPrivateData");
        ASSERT_TRUE (privateData.hasProperty ("Bypass"));
        EXPECT_EQ ((bool) privateData.getProperty ("Bypass"), bypassed);

        // The bypass state survives the round trip into a fresh instance.
        auto fresh = loadBuiltPlugin();
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (hostBlob.getData(), (int) hostBlob.getSize());
        EXPECT_EQ (bypassOf (*fresh)->getValue() >= 0.5f, bypassed);
        expectSetting (*fresh, settingA);
    }
}

//==============================================================================
// A host may write any normalised number: a toggle at 0.62 (on), a choice
// between two steps, a number between two of its 0.01 steps. After a restore,
// every parameter must report to the host exactly the normalised form of the
// value it holds, never the number the host wrote before.
TEST (HostedState, ARestoreReportsExactlyTheValuesHeld)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto saved = saveWith (*plugin, settingB);

    const float offGrid[] { 0.62f, 7.5f / 19.0f, 12.4f / 19.0f, 0.123456f, 0.987654f, 0.333333f,
                            0.777777f, 0.111111f, 0.555555f, 0.0000123f };
    apply (*plugin, offGrid);
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());

    auto fresh = loadBuiltPlugin();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());

    for (size_t i = 0; i < std::size (ids); ++i)
    {
        const auto value = findParameter (*plugin, ids[i])->getValue();
        EXPECT_EQ (value, findParameter (*fresh, ids[i])->getValue()) << ids[i];
        EXPECT_NEAR (value, settingB[i], 1.0e-6f) << ids[i];
    }

    EXPECT_EQ (findParameter (*plugin, "on")->getValue(), 1.0f);
    EXPECT_EQ (findParameter (*plugin, "speed")->getValue(), 2.0f / 19.0f);
    EXPECT_EQ (findParameter (*plugin, "refresh")->getValue(), 18.0f / 19.0f);
}
