/*
 * Implements the plug-in processor around a value-tree parameter set and the engine. The
 * constructor caches each parameter's raw value pointer and listens to all ten; any change calls
 * updateParameters, which copies every value into engine fields that the audio chain reads.
 * prepareToPlay sets up the engine and sizes the wet buffer. processChain runs each block in
 * pieces: input gain and soft clip in place, then a wet copy processed by the engine, then mix,
 * output gain, trim and a second clip. Saving writes every parameter's current value into the
 * tree; restoring first checks and mends the document, then replaces the tree.
 */
#include "processor/MorvaneAudioProcessor.h"
#include "processor/HostSafeParameters.h"
#include "processor/SavedStateChecks.h"
#include "editor/MorvaneAudioProcessorEditor.h"

#include <cmath>

namespace
{
    // Registration order of the listener; also the order updateParameters reads.
    const juce::String* const parameterIDs[] { &onParamID, &speedParamID, &refreshParamID, &depthParamID, &shapeParamID,
                                               &offsetParamID, &sliceParamID, &inputParamID, &mixParamID, &outputParamID };

    constexpr float outputTrim = 0.70794578438f; // 10^-0.15 rounded once to single precision, -3 dB

    /** Cubic soft clipper: slope 1.5 at zero, +-1 at +-1 and beyond. NaN reads
        as silence, so no NaN ever reaches the engine or leaves the plug-in. */
    float softClip (float v) noexcept
    {
        float c = v < 1.0f ? v : 1.0f;
        c = c > -1.0f ? c : -1.0f;
        // NaN is caught last: every comparison with NaN is false, so the two clamps above turn NaN
        // into 1, and only this test, false for NaN alone, makes it 0.
        c = v == v ? c : 0.0f;
        const double cd = c;
        // Computed in double; e.g. v = 0.5 gives 0.75 - 0.0625 = 0.6875, and v = 1 gives 1.5 - 0.5
        // = 1.
        return (float) (1.5 * cd - 0.5 * cd * cd * cd);
    }

    /** Truncates a choice value; anything outside the table selects the first
        entry rather than an undefined conversion. */
    int toDivisionIndex (float value) noexcept
    {
        // NaN fails the first test; e.g. 3.7 gives 3, while 20 or -1 gives 0.
        return (value >= 0.0f && value < (float) numNoteDivisions) ? (int) value : 0;
    }

    /** Sample rates that mean nothing (not finite, negative, absurdly high) count as zero. */
    float usableSampleRate (double rate) noexcept
    {
        // NaN fails both comparisons, so it also gives 0.
        return (rate > 0.0 && rate <= 1.0e7) ? (float) rate : 0.0f;
    }
}

//==============================================================================
MorvaneAudioProcessor::MorvaneAudioProcessor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
    // Index p of rawValues matches parameterIDs, which updateParameters relies on: rawValues[0] is
    // on and rawValues[9] is output.
    for (size_t p = 0; p < std::size (parameterIDs); ++p)
    {
        rawValues[p] = parameters.getRawParameterValue (*parameterIDs[p]);
        // Every parameter gets the same listener, so a change to any one reloads all ten engine
        // values.
        parameters.addParameterListener (*parameterIDs[p], this);
    }
}

MorvaneAudioProcessor::~MorvaneAudioProcessor()
{
    // Unregisters from every id before parameters is destroyed, so the tree calls no listener on a
    // processor being torn down.
    for (auto* id : parameterIDs)
        parameters.removeParameterListener (*id, this);
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout MorvaneAudioProcessor::createParameterLayout()
{
    // Texts in table order, so a choice index is also an index into noteDivisions.
    juce::StringArray divisionTexts;

    for (const auto& division : noteDivisions)
        divisionTexts.add (division.text);

    struct FloatParameter
    {
        // References to the global id and name strings, which outlive this function.
        const juce::String& id;
        const juce::String& name;
        float start, end, defaultValue;
        const char* suffix; // nullptr: the framework's own text
    };

    const FloatParameter floatParameters[] {
        { depthParamID,  depthParamName,     0.0f, 100.0f, 100.0f, nullptr },
        { shapeParamID,  shapeParamName,     0.0f, 100.0f,  50.0f, nullptr },
        { offsetParamID, offsetParamName,    0.0f, 100.0f,   0.0f, " %" },
        { sliceParamID,  sliceParamName,  -100.0f, 100.0f,   0.0f, " %" },
        { inputParamID,  inputParamName,   -24.0f,  24.0f,   0.0f, " dB" },
        { mixParamID,    mixParamName,       0.0f, 100.0f, 100.0f, " %" },
        { outputParamID, outputParamName,  -24.0f,  24.0f,   0.0f, " dB" },
    };

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    params.push_back (std::make_unique<SwitchParameter> (juce::ParameterID { onParamID, parameterVersionHint },
                                                         onParamName, true));
    // Default indices count into noteDivisions: 7 is "1/16" for speed and 16 is "1/2" for refresh.
    params.push_back (std::make_unique<DivisionParameter> (juce::ParameterID { speedParamID, parameterVersionHint },
                                                           speedParamName, divisionTexts, 7));
    params.push_back (std::make_unique<DivisionParameter> (juce::ParameterID { refreshParamID, parameterVersionHint },
                                                           refreshParamName, divisionTexts, 16));

    for (const auto& p : floatParameters)
    {
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withLabel ({})
                              .withCategory (juce::AudioProcessorParameter::genericParameter)
                              .withAutomatable (true)
                              .withMeta (false)
                              .withInverted (false);

        // The framework's own reading, except that "nan" reads as 0: a parameter
        // must never hold a value that is not a number.
        attributes = attributes.withValueFromStringFunction ([] (const juce::String& text)
                                                             {
                                                                 const auto value = text.getFloatValue();
                                                                 return std::isnan (value) ? 0.0f : value;
                                                             });

        // Parameters without a suffix (depth, shape) keep the framework's text.
        if (p.suffix != nullptr)
        {
            const juce::String suffix (p.suffix);
            attributes = attributes.withStringFromValueFunction ([this, suffix] (float value, int)
                                                                 { return formatParameterValue (value, suffix); });
        }

        // Each float range has a 0.01 step and skew 1, so it is linear; NaN snaps to the
        // parameter's default, e.g. 100 for depth.
        params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { p.id, parameterVersionHint },
                                                                       p.name,
                                                                       withDefaultForNaN ({ p.start, p.end, 0.01f, 1.0f }, p.defaultValue),
                                                                       p.defaultValue,
                                                                       attributes));
    }

    return { params.begin(), params.end() };
}

juce::String MorvaneAudioProcessor::formatParameterValue (float value, const juce::String& suffix) const
{
    const double d = value;

    // Values that would print as 0.00 or -0.00 print as plain "0": -0.004 gives "0 %", and 12.3
    // gives "12.30 dB".
    if (d < 0.005 && d > -0.005)
        return "0" + suffix;

    return juce::String (d, 2, false) + suffix;
}

//==============================================================================
void MorvaneAudioProcessor::parameterChanged (const juce::String&, float)
{
    // The id and value passed in are ignored: updateParameters rereads all ten raw values.
    updateParameters();
}

void MorvaneAudioProcessor::updateParameters()
{
    // A raw value of 0.5 or more reads as on.
    engine.on           = rawValues[0]->load() >= 0.5f;
    // Choice values go through toDivisionIndex, so a value outside the table gives index 0 rather
    // than an out-of-range index.
    engine.speedIndex   = toDivisionIndex (rawValues[1]->load());
    engine.refreshIndex = toDivisionIndex (rawValues[2]->load());
    engine.depth        = rawValues[3]->load();
    engine.shape        = rawValues[4]->load();
    engine.offset       = rawValues[5]->load();
    engine.slice        = rawValues[6]->load();
    engine.inputGainDb  = rawValues[7]->load();
    engine.mixPercent   = rawValues[8]->load();
    engine.outputGainDb = rawValues[9]->load();
}

//==============================================================================
const juce::String MorvaneAudioProcessor::getName() const { return "Morvane"; }

void MorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.numChannels = getTotalNumOutputChannels();
    // An unusable rate becomes 0, and the loop below hands every ramp this same rate.
    engine.sampleRate = usableSampleRate (sampleRate);

    for (auto& ramp : engine.ramps)
        ramp.sampleRate = engine.sampleRate;

    engine.reserveCapture();
    engine.resetPeriodCarry();
    engine.restartPeriod();

    // Ramps 6 to 9 are reset only when the rate is usable.
    if (engine.sampleRate > 0.0f)
        for (size_t r = 6; r < 10; ++r)
            engine.ramps[r].reset();

    // Copies the current parameter values in, so the first block does not depend on a listener
    // call having happened.
    updateParameters();

    // At least as many channels as the larger bus and at least one sample, so processChain's piece
    // length is never below 1.
    wetBuffer.setSize (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()),
                       juce::jmax (1, maximumExpectedSamplesPerBlock));
}

// Empty: wetBuffer keeps its memory until the next prepareToPlay resizes it.
void MorvaneAudioProcessor::releaseResources() {}

double MorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MorvaneAudioProcessor::acceptsMidi() const { return false; }
bool MorvaneAudioProcessor::producesMidi() const { return false; }
bool MorvaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MorvaneAudioProcessor::createEditor()
{
    // The framework takes ownership of the returned editor.
    return new MorvaneAudioProcessorEditor (*this, parameters);
}

bool MorvaneAudioProcessor::hasEditor() const { return true; }

// A single program whose index and name are ignored.
int MorvaneAudioProcessor::getNumPrograms() { return 1; }
int MorvaneAudioProcessor::getCurrentProgram() { return 0; }
void MorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String MorvaneAudioProcessor::getProgramName (int) { return {}; }
void MorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

bool MorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Only mono or stereo is accepted, and the input must be the same set as the output: mono in
    // with stereo out is refused.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void MorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Output channels beyond the inputs are cleared, so they start silent.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    processChain (buffer);
}

void MorvaneAudioProcessor::processChain (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    // Bounded by the buffer's own channel count, so no channel index passes the buffer.
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int ch = getTotalNumInputChannels(); ch < numOutputs; ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    // Without a playhead, a position or a tempo, the chain runs at 120 BPM; without a position it
    // also counts as stopped.
    double tempo = 120.0;
    bool playing = false;

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            if (const auto bpm = position->getBpm())
                tempo = *bpm;

            playing = position->getIsPlaying();
        }
    }

    // A block longer than prepared is processed in pieces of the prepared size,
    // with the tempo and transport of the whole block.
    const int pieceLength = juce::jmax (1, wetBuffer.getNumSamples());
    // Only channels present in both the output and the wet buffer are processed wet.
    const int numWetChannels = juce::jmin (numOutputs, wetBuffer.getNumChannels());

    // A block of no samples still reaches the engine, which prepares itself while stopped.
    if (buffer.getNumSamples() == 0)
    {
        // A view with the wet buffer's pointers and length 0; the piece loop below would not run
        // for an empty block.
        juce::AudioBuffer<float> noSamples (wetBuffer.getArrayOfWritePointers(), numWetChannels, 0);
        engine.process (noSamples, (float) tempo, playing);
    }

    for (int start = 0; start < buffer.getNumSamples(); start += pieceLength)
    {
        // The last piece takes what is left: a 1200-sample block with a 512-sample wet buffer runs
        // as 512, 512 and 176.
        const int length = juce::jmin (pieceLength, buffer.getNumSamples() - start);

        // The gains and the mix are read once per channel and piece, not per
        // sample: the loops then vectorise. A change made during a block takes
        // effect with the next piece or block.
        for (int ch = 0; ch < numOutputs; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch, start);
            // The cache recomputes the gain only when the level in dB has changed since its last
            // call.
            const float g = inputGain (engine.inputGainDb);

            // The dry signal is gained and clipped in place: at 0 dB a sample of 0.25 becomes
            // 0.375 - 0.0078 = 0.367, so the clip adds level below full scale too.
            for (int i = 0; i < length; ++i)
                samples[i] = softClip (g * samples[i]);
        }

        // A view over wetBuffer's memory with this piece's length; the engine processes it in
        // place.
        juce::AudioBuffer<float> wet (wetBuffer.getArrayOfWritePointers(), numWetChannels, length);

        // The wet input is the dry signal after its gain and clip.
        for (int ch = 0; ch < numWetChannels; ++ch)
            wet.copyFrom (ch, 0, buffer, ch, start, length);

        engine.process (wet, (float) tempo, playing);

        for (int ch = 0; ch < numOutputs; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch, start);
            // Channels the wet buffer was not prepared for pass dry.
            const float* wetSamples = ch < numWetChannels ? wet.getReadPointer (ch) : samples;

            // Mix 25 weighs the dry sample 0.75 and the wet 0.25; channels without wet data reduce
            // to the dry sample at any mix.
            const float m = engine.mixPercent / 100.0f;
            const float g = outputGain (engine.outputGainDb);

            for (int i = 0; i < length; ++i)
            {
                const float v = (1.0f - m) * samples[i] + m * wetSamples[i];
                // At 0 dB a full-scale 1.0 becomes 0.708 after the trim and about 0.885 after the
                // clip.
                samples[i] = softClip ((g * v) * outputTrim);
            }
        }
    }
}

//==============================================================================
void MorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A copy, so the values written below change only what is saved, not the live tree.
    auto state = parameters.copyState();

    // Every parameter's child carries its current value, also one that a
    // restore added without a value: otherwise the next restore would reset
    // that parameter to its default. Where a document listed a parameter twice,
    // the later child is the one that counts.
    for (auto* parameter : getParameters())
    {
        const auto& id = static_cast<juce::RangedAudioParameter*> (parameter)->paramID;

        // Searched from the last child down, so the first match found is the later of any
        // duplicated children.
        for (int c = state.getNumChildren(); --c >= 0;)
        {
            auto child = state.getChild (c);

            if (child.getProperty ("id").toString() == id)
            {
                // Written from the raw value in the parameter's own units, e.g. -6 for an input of
                // -6 dB.
                child.setProperty ("value", (double) parameters.getRawParameterValue (id)->load(), nullptr);
                break;
            }
        }
    }

    // If no XML is made, destData is left as it was.
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The block starts with an 8-byte header ahead of the text; a block of 8 bytes or fewer holds
    // no text.
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const auto* text = static_cast<const char*> (data) + 8;

    // The text length read from the header's second four bytes is clamped to the bytes that
    // follow, so the checks never read past the block; a negative length becomes 0.
    if (! isSafeToParse (text, juce::jlimit (0, sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (text - 4))))
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);

    // Only a document whose root tag matches the tree's type, "PARAMETERS", is restored.
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    // Ascending id order, as the framework appends what a document lacks.
    juce::StringArray ids;

    for (auto* parameter : getParameters())
        ids.add (static_cast<juce::RangedAudioParameter*> (parameter)->paramID);

    // Case-sensitive ascending order.
    ids.sort (false);

    for (const auto& id : ids)
    {
        // The live value, read before the tree is replaced, stands in for a NaN or a missing
        // entry.
        const auto current = (double) parameters.getRawParameterValue (id)->load();
        bool listed = false;

        for (auto* child : xml->getChildIterator())
        {
            if (child->getStringAttribute ("id") != id)
                continue;

            listed = true;

            // A value that reads as not-a-number would leave the parameter without one.
            if (child->hasAttribute ("value") && std::isnan (child->getDoubleAttribute ("value")))
                child->setAttribute ("value", current);
        }

        // A parameter the document lacks keeps its value, and saves it again.
        if (! listed)
        {
            // E.g. a document listing only "on" and "speed" gains children for the other eight, in
            // ascending id order, each carrying its current value.
            auto* child = xml->createNewChildElement ("PARAM");
            child->setAttribute ("id", id);
            child->setAttribute ("value", current);
        }
    }

    auto tree = juce::ValueTree::fromXml (*xml);

    // Not well-formed XML, and it would not survive a save.
    if (repeatsAProperty (tree))
        return;

    // Reached only when every check passed; each earlier return leaves all parameters unchanged,
    // as only the local copy was mended.
    parameters.replaceState (tree);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework calls this to make each instance and owns what it returns.
    return new MorvaneAudioProcessor();
}
