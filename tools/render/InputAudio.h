#pragma once

#include "tools/render/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

//==============================================================================
/** Where the audio comes from: a WAV file read chunk by chunk (a pipe or a
    device read to its end first), or the generated test loop. Only audio the
    file really holds is ever delivered. */
class InputAudio
{
public:
    InputAudio();
    ~InputAudio();

    /** An empty text on success, when note may hold something the user
        should be told; otherwise why not, naming the file as given. */
    std::string open (const RenderOptions& options, std::string& note);

    /** Samples [start, start + numSamples) into the start of buffer; false
        when the file no longer holds them. */
    bool read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numSamples);

    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 length = 0;

private:
    class ShortReadWatch;

    /** Frames the file really holds, up to the length its header claims. */
    juce::int64 countFramesHeld();

    ShortReadWatch* watch = nullptr; // owned by reader
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> loop;
};
