// What a host sees of the built bundle before any audio runs: its description,
// its parameters with their texts, and the bus layouts it takes.

#include "tests/host/HostTestEnvironment.h"

#include <cmath>

namespace
{
    using morvane::host::findParameter;
    using morvane::host::vst3ParameterIDFor;

    // Length limit passed to getName and getText, far above any expected string, so no comparison
    // below sees a shortened text.
    constexpr int textLength = 1024;
}

//==============================================================================
TEST (HostedIdentity, DescriptionIsTheProductsOwn)
{
    juce::PluginDescription description;
    // If the bundle cannot be described, every field checked below would be meaningless, so the
    // test stops here.
    const auto described = morvane::host::describePlugin (builtBundle(), description);
    ASSERT_TRUE (described.wasOk()) << described.getErrorMessage();

    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Morvane");
    EXPECT_EQ (description.descriptiveName, "Morvane");
    EXPECT_EQ (description.manufacturerName, "Quillbrook");
    EXPECT_EQ (description.version, "1.4.0");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    // A description has no fields for MIDI, tail or latency, so these are asked of a loaded
    // instance.
    auto instance = loadBuiltPlugin();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Morvane");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (instance->getLatencySamples(), 0);
}

//==============================================================================
TEST (HostedIdentity, TenParametersInHostOrderThenTheWrappersBypass)
{
    struct Expected { const char* id; const char* name; const char* defaultText; };

    const Expected expected[] {
        { "on",      "On",      "On" },
        { "speed",   "Speed",   "1/16" },
        { "refresh", "Refresh", "1/2" },
        { "depth",   "Depth",   "100.00" },
        { "shape",   "Shape",   "50.00" },
        { "offset",  "Offset",  "0 %" },
        { "slice",   "Slice",   "0 %" },
        { "input",   "Input",   "0 dB" },
        { "mix",     "Mix",     "100.00 %" },
        { "output",  "Output",  "0 dB" },
    };

    auto instance = loadBuiltPlugin();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // The host's list holds the ten expected parameters plus one appended after them, the
    // wrapper's bypass. Checking the size first keeps the indexing below and getLast inside the
    // list.
    ASSERT_EQ (parameters.size(), (int) std::size (expected) + 1);

    for (int index = 0; index < (int) std::size (expected); ++index)
    {
        const auto& e = expected[index];
        SCOPED_TRACE (e.id);

        // The host's order must match the expected array index for index, not merely contain the
        // same parameters.
        auto* parameter = parameters[index];
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        // An ASSERT failing here returns from the whole test, not only from this iteration.
        ASSERT_NE (hosted, nullptr);

        // The host-side ID must be the numeric VST3 ID that vst3ParameterIDFor derives from the
        // string ID, as text, so the helper's mapping agrees with the bundle.
        EXPECT_EQ (hosted->getParameterID(), juce::String (vst3ParameterIDFor (e.id)));
        // findParameter must resolve the string ID to the very object at this index.
        EXPECT_EQ (findParameter (*instance, e.id), parameter);
        EXPECT_EQ (parameter->getName (textLength), e.name);
        EXPECT_TRUE (parameter->isAutomatable());
        // A fresh instance sits at its defaults, so the default value's text and the current
        // value's text must both match.
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), textLength), e.defaultText);
        EXPECT_EQ (parameter->getCurrentValueAsText(), e.defaultText);
    }

    auto* bypass = parameters.getLast();
    EXPECT_EQ (instance->getBypassParameter(), bypass);
    EXPECT_EQ (bypass->getName (textLength), "Bypass");
    // The bypass starts disengaged.
    EXPECT_EQ (bypass->getValue(), 0.0f);
    // juce::String built from an integer gives its decimal digits, which is the form compared
    // against getParameterID.
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass)->getParameterID(),
               juce::String ((juce::uint32) 0x62797073)); // 'byps'
}

//==============================================================================
TEST (HostedIdentity, ValueFromTextThroughTheHost)
{
    struct Case { const char* id; const char* text; const char* shown; };

    // Each text goes host-side through getValueForText, then back through getText. For example, "
    // -6dB" on input parses past the spaces and unit to -6 and shows "-6.00 dB", while "0.004" on
    // output rounds to "0 dB".
    const Case cases[] {
        { "mix",    "150",          "100.00 %" },  // clamped to the range
        { "mix",    "1e2",          "100.00 %" },
        { "mix",    "inf",          "100.00 %" },
        { "input",  "-inf",         "-24.00 dB" },
        { "input",  "Infinity",     "24.00 dB" },
        { "mix",    "nan",          "0 %" },       // not-a-number reads as 0 ...
        { "input",  "NaN",          "0 dB" },      // ... not as the bottom of the range
        { "slice",  "-nan",         "0 %" },
        { "input",  "loud",         "0 dB" },      // no number: 0
        { "slice",  "",             "0 %" },
        { "offset", "12.5 %",       "12.50 %" },
        { "input",  "   -6dB",      "-6.00 dB" },
        { "slice",  "-33.333",      "-33.33 %" },
        { "output", "0.004",        "0 dB" },
        { "depth",  "60",           "60.00" },
        { "speed",  "1/8 D",        "1/8 D" },
        { "refresh", "2 BARS",      "2 BARS" },
        { "on",     "off",          "Off" },
    };

    auto instance = loadBuiltPlugin();
    ASSERT_NE (instance, nullptr);

    for (const auto& c : cases)
    {
        // The text is quoted in the trace so that empty and space-led inputs stay visible in a
        // failure message.
        SCOPED_TRACE (juce::String (c.id) + " <- \"" + c.text + "\"");

        auto* parameter = findParameter (*instance, c.id);
        ASSERT_NE (parameter, nullptr);

        const float value = parameter->getValueForText (c.text);
        // Finite and within 0..1 are checked apart from the text, so a bad value is reported even
        // when its text happens to match.
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_GE (value, 0.0f);
        EXPECT_LE (value, 1.0f);
        EXPECT_EQ (parameter->getText (value, textLength), c.shown);
    }
}

//==============================================================================
TEST (HostedIdentity, BusLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case { const char* name; Set input, output; bool accepted; };

    const Case cases[] {
        { "mono to mono",     Set::mono(),        Set::mono(),        true },
        { "stereo to stereo", Set::stereo(),      Set::stereo(),      true },
        { "mono to stereo",   Set::mono(),        Set::stereo(),      false },
        { "stereo to mono",   Set::stereo(),      Set::mono(),        false },
        { "5.1 to 5.1",       Set::create5point1(), Set::create5point1(), false },
        { "quad to quad",     Set::quadraphonic(), Set::quadraphonic(), false },
    };

    auto instance = loadBuiltPlugin();
    ASSERT_NE (instance, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Each case builds a fresh layout with exactly one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);

        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted);
        // Asking about a layout and applying it must agree: only mono to mono and stereo to stereo
        // are taken.
        EXPECT_EQ (instance->setBusesLayout (layout), c.accepted);

        if (c.accepted)
        {
            // The channel counts are checked only for accepted layouts, since only those were
            // applied.
            EXPECT_EQ (instance->getTotalNumInputChannels(), c.input.size());
            EXPECT_EQ (instance->getTotalNumOutputChannels(), c.output.size());
        }
    }
}
