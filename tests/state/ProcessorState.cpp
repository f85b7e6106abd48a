/*
 * Wraps a processor's state calls and its parameter tree for tests. save and restore pass a
 * MemoryBlock through getStateInformation and setStateInformation, while values and set read and
 * write raw parameter values by id. held runs raw values through a fresh processor, so tests can
 * compare against what clamping and snapping leave. The id list and both settings are built once,
 * on first call, and are returned by reference.
 */
#include "ProcessorState.h"

namespace ProcessorState
{
    const juce::StringArray& parameterIDs()
    {
        // The order here sets which ids values reads; all ten must exist in the processor's tree.
        static const juce::StringArray ids { onParamID, speedParamID, refreshParamID, depthParamID, shapeParamID,
                                             offsetParamID, sliceParamID, inputParamID, mixParamID, outputParamID };
        return ids;
    }

    juce::MemoryBlock save (juce::AudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void restore (juce::AudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    Values values (MorvaneAudioProcessor& p)
    {
        Values v;

        for (const auto& id : parameterIDs())
            v[id] = p.parameters.getRawParameterValue (id)->load();

        return v;
    }

    void set (MorvaneAudioProcessor& p, const Values& v)
    {
        for (const auto& [id, raw] : v)
        {
            // getParameter's result is used unchecked, so every key in v must name one of the
            // processor's parameters.
            auto* parameter = p.parameters.getParameter (id);
            // Going through convertTo0to1 lets the parameter's own range clamp and snap the raw
            // value, as a host's write would; held depends on this.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (raw));
        }
    }

    Values held (const Values& raw)
    {
        MorvaneAudioProcessor p;
        set (p, raw);
        return values (p);
    }

    const Values& settingsA()
    {
        static const Values v { { "on", 0.0f }, { "speed", 3.0f }, { "refresh", 10.0f }, { "depth", 25.5f }, { "shape", 75.25f },
                                { "offset", 10.0f }, { "slice", -40.0f }, { "input", -6.5f }, { "mix", 60.0f }, { "output", 3.25f } };
        return v;
    }

    const Values& settingsB()
    {
        static const Values v { { "on", 1.0f }, { "speed", 12.0f }, { "refresh", 18.0f }, { "depth", 80.0f }, { "shape", 20.0f },
                                { "offset", 33.5f }, { "slice", 55.5f }, { "input", 6.0f }, { "mix", 42.5f }, { "output", -12.75f } };
        return v;
    }
}
