/*
 * Supplies audio either from a generated test loop or from a WAV file that is opened once by
 * descriptor. A regular file is read in place with pread; a pipe or device is first read whole
 * into memory. The WAV reader reads through a ShortReadWatch, which flags any read that returns
 * fewer bytes than asked. open() checks channels, rate and length, then countFramesHeld()
 * binary-searches for the frames the file really holds. read() later reports failure when a short
 * read shows the file has shrunk.
 */
#include "tools/render/InputAudio.h"
#include "tools/render/TestLoop.h"
#include "tools/host/CommandLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // Sticky: once set it stays true until a caller clears it, which countFramesHeld and
        // InputAudio::read do before each read they check.
        cameShort = cameShort || got < maxBytes;
        return got;
    }

    // The reader seeks and sizes through these, so positions are the wrapped stream's own.
    juce::int64 getTotalLength() override            { return source->getTotalLength(); }
    bool isExhausted() override                      { return source->isExhausted(); }
    juce::int64 getPosition() override               { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    bool cameShort = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

//==============================================================================
namespace
{
    std::string reasonFor (int error)
    {
        // A missing file gets a plain phrase instead of the system's wording.
        return error == ENOENT ? "no such file" : std::strerror (error);
    }

    struct OpenedStream
    {
        std::unique_ptr<juce::InputStream> stream;
        std::string error;

        // Failure is marked only by a null stream; error then holds the message.
        bool failed() const { return stream == nullptr; }
    };

    /** A file opened by this program, read where it stands: its name is not
        looked up again, so the file read is the one the system opened. */
    class DescriptorInputStream final : public juce::InputStream
    {
    public:
        explicit DescriptorInputStream (int descriptorToOwn) : descriptor (descriptorToOwn) {}
        ~DescriptorInputStream() override { ::close (descriptor); }

        int read (void* destination, int maxBytes) override
        {
            auto* bytes = static_cast<char*> (destination);
            int got = 0;

            while (got < maxBytes)
            {
                // pread at the stored position leaves the descriptor's own offset unused, so
                // seeking costs nothing and reads never depend on an earlier read's offset.
                const auto n = ::pread (descriptor, bytes + got, (size_t) (maxBytes - got), (off_t) position);

                if (n < 0 && errno == EINTR)
                    continue;

                // Zero (end of file) or an error stops with what was read so far; the shorter
                // count is how ShortReadWatch learns the file ends early.
                if (n <= 0)
                    break;

                got += (int) n;
                position += n;
            }

            return got;
        }

        juce::int64 getTotalLength() override
        {
            struct stat info {};
            // Asked anew on each call, so a file that shrinks or grows while being read is seen;
            // -1 when fstat fails.
            return ::fstat (descriptor, &info) == 0 ? (juce::int64) info.st_size : -1;
        }

        // With a length of -1 the stream counts as exhausted at any position.
        bool isExhausted() override                      { return position >= getTotalLength(); }
        juce::int64 getPosition() override               { return position; }
        // A negative position is clamped to 0; positions past the end are kept, and reads there
        // return nothing.
        bool setPosition (juce::int64 newPosition) override { position = juce::jmax ((juce::int64) 0, newPosition); return true; }

    private:
        int descriptor;
        juce::int64 position = 0;
    };

    /** A file as it is; a pipe or a device (/dev/stdin) read to its end
        first, since the WAV reader goes back and forth in what it reads. */
    OpenedStream openStream (const std::string& path, const std::string& name)
    {
        // Opened first and asked what it is after: the name is resolved once, by the system.
        const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

        if (descriptor < 0)
            return { nullptr, "cannot read " + name + ": " + reasonFor (errno) };

        struct stat info {};

        // When fstat fails, info stays zeroed, so S_ISDIR is false and the errno reason is
        // reported.
        if (::fstat (descriptor, &info) != 0 || S_ISDIR (info.st_mode))
        {
            const auto error = S_ISDIR (info.st_mode) ? std::string ("it is a folder, not a WAV file") : reasonFor (errno);
            ::close (descriptor);
            return { nullptr, "cannot read " + name + ": " + error };
        }

        // The stream takes ownership of the descriptor and closes it.
        if (S_ISREG (info.st_mode))
            return { std::make_unique<DescriptorInputStream> (descriptor), {} };

        juce::MemoryBlock all;
        std::vector<char> buffer ((size_t) 1 << 16);

        for (;;)
        {
            const auto got = ::read (descriptor, buffer.data(), buffer.size());

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
            {
                const auto error = errno;
                ::close (descriptor);
                return { nullptr, "cannot read " + name + ": " + reasonFor (error) };
            }

            if (got == 0)
                break;

            all.append (buffer.data(), (size_t) got);
        }

        ::close (descriptor);
        // An empty pipe yields an empty stream, which the WAV reader then refuses.
        return { std::make_unique<juce::MemoryInputStream> (std::move (all)), {} };
    }

    /** Why the WAV reader refused a stream, from the stream's format chunk. */
    std::string whyNotReadable (juce::InputStream& in, const std::string& name)
    {
        // Zero-filled, so a stream shorter than 12 bytes compares unequal and is reported as not a
        // WAV file.
        char riff[4] {}, wave[4] {};
        in.read (riff, 4);
        in.skipNextBytes (4);
        in.read (wave, 4);

        if ((std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0) || std::memcmp (wave, "WAVE", 4) != 0)
            return name + " is not a WAV file";

        const auto readable = "this tool reads PCM of 8 to 32 bits and 32-bit float; convert it with: sox '"
                            + name + "' -e floating-point -b 32 converted.wav";

        while (! in.isExhausted())
        {
            char id[4] {};
            in.read (id, 4);
            const auto size = (juce::uint32) in.readInt();
            // Chunk bodies are padded to an even length: a size of 17 puts the next chunk 18 bytes
            // past the size field.
            const auto next = in.getPosition() + size + (size & 1);

            if (std::memcmp (id, "fmt ", 4) == 0 && size >= 16)
            {
                auto format = (juce::uint16) in.readShort();
                in.skipNextBytes (12);
                // After the format tag, 12 bytes of channels, sample rate, byte rate and block
                // alignment come before the bits per sample.
                const auto bits = (int) (juce::uint16) in.readShort();

                // 16 bytes of the basic format, then cbSize, valid bits and channel mask (8
                // bytes), then the sub-format, whose first two bytes need at least 26.
                if (format == 0xfffe && size >= 26) // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes
                {
                    in.skipNextBytes (8);
                    format = (juce::uint16) in.readShort();
                }

                if (format == 3 && bits != 32)
                    return name + " holds " + std::to_string (bits) + "-bit float samples; " + readable;

                if (format == 1 && (bits > 32 || bits % 8 != 0))
                    return name + " holds " + std::to_string (bits) + "-bit PCM samples; " + readable;

                if (format != 1 && format != 3)
                    return name + " holds samples in WAV format 0x" + juce::String::toHexString ((int) format).paddedLeft ('0', 4).toStdString()
                         + ", not PCM or float; " + readable;

                // A format that passes these checks leaves the refusal to something else, reported
                // below as a damaged header.
                break;
            }

            if (! in.setPosition (next))
                break;
        }

        // Also reached when the chunks run out without a fmt chunk.
        return name + " is not a WAV file this tool can read: its header is damaged";
    }
}

//==============================================================================
InputAudio::InputAudio() = default;
InputAudio::~InputAudio() = default;

std::string InputAudio::open (const RenderOptions& options, std::string& note)
{
    if (options.input.empty())
    {
        // The loop's length becomes the render length; nothing is read from disk.
        sampleRate = options.sampleRate.value_or (RenderOptions::defaultSampleRate);
        loop = makeTestLoop (sampleRate, options.bpm);
        numChannels = loop.getNumChannels();
        length = loop.getNumSamples();
        return {};
    }

    const auto name = morvane::host::pathForMessages (options.input);
    auto stream = openStream (options.input, name);

    if (stream.failed())
        return stream.error;

    // The reader owns the watch once it accepts the file.
    auto owned = std::make_unique<ShortReadWatch> (std::move (stream.stream));
    // Passing false leaves the stream with owned when the reader refuses it, so it can be rewound
    // and inspected below.
    reader.reset (juce::WavAudioFormat().createReaderFor (owned.get(), false));

    if (reader == nullptr)
    {
        owned->setPosition (0);
        return whyNotReadable (*owned, name);
    }

    // From here the reader deletes the watch; the raw pointer only resets and reads its flag.
    watch = owned.release();

    if (reader->numChannels != 1 && reader->numChannels != 2)
        return name + " has " + std::to_string (reader->numChannels) + " channels; only mono and stereo are supported";

    if (reader->lengthInSamples <= 0)
        return name + " holds no audio";

    // The negated form also rejects a NaN rate.
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
        return name + " has an unusable sample rate";

    // Exact comparison: asking for 44100 with a 48000 Hz file is refused instead of resampled.
    if (options.sampleRate.has_value() && *options.sampleRate != reader->sampleRate)
        return name + " is at " + juce::String (reader->sampleRate).toStdString() + " Hz, not the "
             + juce::String (*options.sampleRate).toStdString() + " Hz asked for (this tool does not resample)";

    sampleRate = reader->sampleRate;
    numChannels = (int) reader->numChannels;

    const auto claimed = reader->lengthInSamples;
    // The header's length is only a claim; the render uses what was found, so it never reads past
    // real data.
    length = countFramesHeld();
    const auto seconds = [this] (juce::int64 frames) { return juce::String ((double) frames / sampleRate, 2).toStdString(); };

    if (length == 0)
        return name + " holds no audio (its header promises " + seconds (claimed) + " s, but the file ends before it)";

    // A file cut short, or written by a stream that never filled in its size.
    if (length < claimed)
        note = name + ": the header promises " + seconds (claimed) + " s of audio, the file holds " + seconds (length)
             + " s; rendering what it holds";

    return {};
}

juce::int64 InputAudio::countFramesHeld()
{
    // One frame, enough to test whether a given frame is fully present.
    juce::AudioBuffer<float> probe (numChannels, 1);
    const auto claimed = reader->lengthInSamples;

    const auto holds = [&] (juce::int64 frame)
    {
        watch->cameShort = false;
        reader->read (&probe, 0, 1, frame, true, numChannels > 1);
        return ! watch->cameShort;
    };

    // The last claimed frame being there means every frame is, since the frames held form a
    // prefix.
    if (holds (claimed - 1))
        return claimed;

    // The frames held come first: the first missing one lies in (held, missing].
    juce::int64 held = -1, missing = claimed - 1;

    // held is always a present frame (or -1) and missing an absent one. Example: 1000 claimed and
    // frames 0 to 599 present give 499 held, 749 missing, and so on, until held is 599 and missing
    // is 600, the count returned.
    while (missing - held > 1)
    {
        const auto middle = held + (missing - held) / 2;
        (holds (middle) ? held : missing) = middle;
    }

    return missing;
}

bool InputAudio::read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numSamples)
{
    // Without a reader the test loop is copied; start + numSamples must lie within the loop, which
    // length guarantees to callers that stay below it.
    if (reader == nullptr)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, loop, ch, (int) start, numSamples);

        return true;
    }

    watch->cameShort = false;
    // False when the reader fails or any byte came short, meaning the file shrank after
    // countFramesHeld measured it.
    return reader->read (&buffer, 0, numSamples, start, true, numChannels > 1) && ! watch->cameShort;
}
