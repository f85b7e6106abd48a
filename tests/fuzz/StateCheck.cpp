/*
 * Restores an arbitrary byte block as processor state and then checks the processor. check runs
 * the steps in this order: give a prepared processor non-default settings, restore the bytes,
 * check every parameter and engine field, save, check the save's framing, process two playing
 * blocks and check their output, then restore the save into a second processor and compare raw
 * values one by one. The first failing step ends the check and returns its description. An empty
 * string means every step passed.
 */
#include "StateCheck.h"

#include "processor/MorvaneAudioProcessor.h"

#include <cmath>

namespace
{
    // Each query reports 128 BPM and a playing transport, so the blocks in check run through the
    // playing path.
    struct PlayingHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (128.0);
            info.setIsPlaying (true);
            return info;
        }
    };

    using Values = std::array<float, 10>;

    // Reads the raw value of each of the first ten parameters, in getParameters() order, through
    // its paramID. The caller must make sure at least ten parameters exist.
    Values rawValues (MorvaneAudioProcessor& p)
    {
        Values v {};
        const auto& parameters = p.getParameters();

        for (size_t i = 0; i < v.size(); ++i)
            v[i] = p.parameters.getRawParameterValue (static_cast<juce::RangedAudioParameter*> (parameters[(int) i])->paramID)->load();

        return v;
    }

    juce::String checkValues (MorvaneAudioProcessor& p)
    {
        const auto& parameters = p.getParameters();

        // This count check runs before rawValues, which indexes ten parameters without checking.
        if (parameters.size() != 10)
            return "parameter count " + juce::String (parameters.size());

        const auto raw = rawValues (p);

        for (int i = 0; i < 10; ++i)
        {
            auto* parameter = static_cast<juce::RangedAudioParameter*> (parameters[i]);
            const auto& range = parameter->getNormalisableRange();
            const auto normalised = parameter->getValue();
            const auto value = raw[(size_t) i];

            // A NaN fails isfinite, and a raw value must lie within its normalisable range's start
            // and end, so the two tests together catch restored garbage in either the raw or the
            // normalised form.
            if (! std::isfinite (value) || value < range.start || value > range.end
                || ! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
                return parameter->paramID + " holds " + juce::String (value) + " (normalised " + juce::String (normalised) + ")";
        }

        const auto& e = p.engine;

        // Checks only that the engine's own copies are finite, not their range.
        for (float field : { (float) e.depth, (float) e.shape, (float) e.offset, (float) e.slice,
                             (float) e.inputGainDb, (float) e.mixPercent, (float) e.outputGainDb })
            if (! std::isfinite (field))
                return "engine field not finite";

        // Each index must select an entry of the note-division table: 0 to numNoteDivisions - 1.
        if (e.speedIndex < 0 || e.speedIndex >= numNoteDivisions || e.refreshIndex < 0 || e.refreshIndex >= numNoteDivisions)
            return "engine division index out of range";

        return {};
    }

    juce::String checkFraming (const juce::MemoryBlock& block)
    {
        // Nine bytes is the least a save can hold: a 4-byte magic word, a 4-byte length word and
        // the final zero byte.
        if (block.getSize() < 9)
            return "save of " + juce::String ((int) block.getSize()) + " bytes";

        const auto* bytes = static_cast<const uint8_t*> (block.getData());

        if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
            return "save without the magic number";

        // The length word counts only the bytes between the header and the final zero. For
        // example, a 109-byte save must carry 100 here.
        if (juce::ByteOrder::littleEndianInt (bytes + 4) != (uint32_t) block.getSize() - 9)
            return "save whose length word is not its size minus 9";

        if (bytes[block.getSize() - 1] != 0)
            return "save without its final zero byte";

        return {};
    }
}

namespace StateCheck
{
    juce::String check (const void* data, size_t size)
    {
        PlayingHead head;
        MorvaneAudioProcessor p;
        p.setPlayHead (&head);
        p.prepareToPlay (48000.0, 128);

        // Settings away from the defaults, so that whatever a block leaves alone shows.
        for (auto [id, raw] : { std::pair { "mix", 37.5f }, { "speed", 4.0f }, { "on", 0.0f }, { "output", -3.0f } })
        {
            // setValueNotifyingHost expects a normalised value, so the raw setting goes through
            // convertTo0to1 first.
            auto* parameter = p.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (raw));
        }

        // setStateInformation takes an int size, so inputs longer than INT_MAX are cut to that
        // length.
        p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

        if (const auto failure = checkValues (p); failure.isNotEmpty())
            return "after the restore: " + failure;

        juce::MemoryBlock saved;
        p.getStateInformation (saved);

        if (const auto failure = checkFraming (saved); failure.isNotEmpty())
            return failure;

        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        // Two blocks match the 128-sample preparation. The sine's index runs on across blocks, and
        // channel 1 is shifted by one radian.
        for (int block = 0; block < 2; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, std::sin ((float) (block * 128 + i) * 0.1f + (float) ch));

            // processBlock overwrites the buffer in place, which is why the input is written
            // afresh before each block.
            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > 1.0f)
                        return "output sample " + juce::String (buffer.getSample (ch, i));
        }

        // A host reopening the project.
        MorvaneAudioProcessor fresh;
        // This processor is neither prepared nor given a play head, so only the restore path is
        // compared.
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());

        if (const auto failure = checkValues (fresh); failure.isNotEmpty())
            return "after restoring the save: " + failure;

        const auto before = rawValues (p), after = rawValues (fresh);

        // A value that changes through save and restore fails even by one bit. NaN cannot reach
        // this point, because checkValues already ruled it out for both processors.
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i])
                return static_cast<juce::RangedAudioParameter*> (p.getParameters()[(int) i])->paramID
                       + " saved as " + juce::String (before[i]) + " restores as " + juce::String (after[i]);

        return {};
    }
}
