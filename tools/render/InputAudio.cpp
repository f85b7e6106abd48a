#include "tools/render/InputAudio.h"
#include "tools/render/TestLoop.h"

#include <limits>

//==============================================================================
/** Passes reads through and notes one that comes back short: the WAV reader
    fills what is missing with silence and still reports success. */
class InputAudio::ShortReadWatch final : public juce::InputStream
{
public:
    explicit ShortReadWatch (std::unique_ptr<juce::InputStream> sourceToUse) : source (std::move (sourceToUse)) {}

    int read (void* destination, int maxBytes) override
    {
        const int got = source->read (destination, maxBytes);
        cameShort = cameShort || got < maxBytes;
        return got;
    }

    juce::int64 getTotalLength() override            { return source->getTotalLength(); }
    bool isExhausted() override                      { return source->isExhausted(); }
    juce::int64 getPosition() override               { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    bool cameShort = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

//==============================================================================
InputAudio::InputAudio() = default;
InputAudio::~InputAudio() = default;

juce::Result InputAudio::open (const RenderOptions& options, juce::String& note)
{
    if (options.input == juce::File())
    {
        sampleRate = options.sampleRate.value_or (RenderOptions::defaultSampleRate);
        loop = makeTestLoop (sampleRate, options.bpm);
        numChannels = loop.getNumChannels();
        length = loop.getNumSamples();
        return juce::Result::ok();
    }

    const auto& file = options.input;
    const auto name = file.getFullPathName();

    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read " + name + ": no such file");

    auto stream = file.createInputStream();

    if (stream == nullptr)
        return juce::Result::fail ("cannot read " + name);

    // The reader owns the watch, and deletes it when the file is refused.
    watch = new ShortReadWatch (std::move (stream));
    reader.reset (juce::WavAudioFormat().createReaderFor (watch, true));

    if (reader == nullptr)
        return juce::Result::fail (name + " is not a WAV file this tool can read");

    if (reader->numChannels != 1 && reader->numChannels != 2)
        return juce::Result::fail (name + " has " + juce::String (reader->numChannels)
                                   + " channels; only mono and stereo are supported");

    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return juce::Result::fail (name + " holds no audio or is too long");

    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
        return juce::Result::fail (name + " has an unusable sample rate");

    if (options.sampleRate.has_value() && *options.sampleRate != reader->sampleRate)
        return juce::Result::fail (name + " is at " + juce::String (reader->sampleRate)
                                   + " Hz, not the " + juce::String (*options.sampleRate)
                                   + " Hz asked for (this tool does not resample)");

    sampleRate = reader->sampleRate;
    numChannels = (int) reader->numChannels;

    const int claimed = (int) reader->lengthInSamples;
    length = countFramesHeld();

    if (length == 0)
        return juce::Result::fail (name + " holds no audio (its header promises "
                                   + juce::String (claimed / sampleRate, 2) + " s, but the file ends before it)");

    // A file cut short, or written by a stream that never filled in its size.
    if (length < claimed)
        note = name + ": the header promises " + juce::String (claimed / sampleRate, 2) + " s of audio, the file holds "
             + juce::String (length / sampleRate, 2) + " s; rendering what it holds";

    return juce::Result::ok();
}

int InputAudio::countFramesHeld()
{
    juce::AudioBuffer<float> probe (numChannels, 1);
    const int claimed = (int) reader->lengthInSamples;

    const auto holds = [&] (int frame)
    {
        watch->cameShort = false;
        reader->read (&probe, 0, 1, frame, true, numChannels > 1);
        return ! watch->cameShort;
    };

    if (holds (claimed - 1))
        return claimed;

    // The frames held come first: the first missing one lies in (held, missing].
    int held = -1, missing = claimed - 1;

    while (missing - held > 1)
    {
        const int middle = held + (missing - held) / 2;
        (holds (middle) ? held : missing) = middle;
    }

    return missing;
}

bool InputAudio::read (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (reader == nullptr)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, loop, ch, start, numSamples);

        return true;
    }

    watch->cameShort = false;
    return reader->read (&buffer, 0, numSamples, start, true, numChannels > 1) && ! watch->cameShort;
}
