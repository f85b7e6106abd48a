// morvane_render as a person runs it: the built tool, the built Morvane.vst3,
// and files, pipes and device nodes of the tests' own.

#include "tools/host/NumberText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int fadeInSamples = 441; // the effect path fades in over 10 ms when playback starts

    struct ToolRun
    {
        int exitCode = -1;
        juce::String output, error;
    };

    juce::File scratchFolder()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        auto folder = juce::File (MORVANE_RENDER_SCRATCH).getChildFile (test->name());
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }

    /** morvane_render --plugin <the built bundle> arguments..., in folder, with
        its standard output going to stdoutFile (default: a file in folder). */
    ToolRun render (const juce::File& folder, const juce::StringArray& arguments, juce::File stdoutFile = {})
    {
        if (stdoutFile == juce::File())
            stdoutFile = folder.getChildFile ("stdout.txt");

        const auto stderrFile = folder.getChildFile ("stderr.txt");

        std::vector<std::string> words { MORVANE_RENDER_TOOL, "--plugin", MORVANE_VST3_BUNDLE };

        for (const auto& a : arguments)
            words.push_back (a.toStdString());

        std::vector<char*> argv;

        for (auto& w : words)
            argv.push_back (w.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, stdoutFile.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, stderrFile.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np (&actions, folder.getFullPathName().toRawUTF8());

        ToolRun run;
        pid_t child = 0;

        if (posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        {
            int status = 0;
            waitpid (child, &status, 0);
            run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }

        posix_spawn_file_actions_destroy (&actions);
        run.output = stdoutFile.loadFileAsString();
        run.error = stderrFile.loadFileAsString();
        return run;
    }

    juce::String describe (const ToolRun& run)
    {
        return "exit " + juce::String (run.exitCode) + "\nstdout: " + run.output + "\nstderr: " + run.error;
    }

    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
        {
            ADD_FAILURE() << file.getFullPathName() << " is not a WAV file";
            return {};
        }

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    /** Noise that repeats every periodLength samples, different in each channel. */
    juce::AudioBuffer<float> periodicNoise (int periodLength, int numPeriods)
    {
        juce::AudioBuffer<float> audio (2, periodLength * numPeriods);
        juce::Random random (0x6e6f6973);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < periodLength; ++i)
                audio.setSample (ch, i, 0.4f * (random.nextFloat() * 2.0f - 1.0f));

        for (int p = 1; p < numPeriods; ++p)
            for (int ch = 0; ch < 2; ++ch)
                audio.copyFrom (ch, p * periodLength, audio, ch, 0, periodLength);

        return audio;
    }

    float largestDifference (const juce::AudioBuffer<float>& a, int startA,
                             const juce::AudioBuffer<float>& b, int startB, int length)
    {
        float largest = 0.0f;

        for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
            for (int i = 0; i < length; ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (ch, startA + i) - b.getSample (ch, startB + i)));

        return largest;
    }

    /** Offset of the first byte of the data chunk's audio in a RIFF WAV file. */
    size_t audioStart (const juce::MemoryBlock& wav)
    {
        const auto* bytes = static_cast<const juce::uint8*> (wav.getData());

        for (size_t pos = 12; pos + 8 <= wav.getSize();)
        {
            const auto size = juce::ByteOrder::littleEndianInt (bytes + pos + 4);

            if (std::memcmp (bytes + pos, "data", 4) == 0)
                return pos + 8;

            pos += 8 + size + (size & 1);
        }

        ADD_FAILURE() << "no data chunk";
        return wav.getSize();
    }
}

//==============================================================================
TEST (NumberText, ReadsDecimalsAsTypedAndNothingElse)
{
    const struct { const char* text; std::optional<double> value; } cases[] {
        { "50", 50.0 },   { " -12.5 ", -12.5 }, { "+3", 3.0 },    { ".5", 0.5 },   { "50.", 50.0 },
        { "5e1", 50.0 },  { "2.5E-1", 0.25 },   { "0x32", {} },   { "inf", {} },   { "nan", {} },
        { "1e999", {} },  { "", {} },           { "-", {} },      { ".", {} },     { "1,5", {} },
        { "50 %", {} },   { "e5", {} },         { "--5", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (morvane::host::readDecimal (c.text), c.value) << "\"" << c.text << "\"";

    juce::String rest;
    EXPECT_EQ (morvane::host::readLeadingDecimal ("80 %", &rest), 80.0);
    EXPECT_EQ (rest, "%");
    EXPECT_EQ (morvane::host::readLeadingDecimal ("2e", &rest), 2.0);
    EXPECT_EQ (rest, "e");

    for (const double value : { 0.0, 50.0, -23.99, 0.1, 1.0 / 3.0, 1.0e-7 })
        EXPECT_EQ (morvane::host::readDecimal (morvane::host::decimalText (value)), value);
}

//==============================================================================
// The first period must sound like every later one: the settings are in
// place before playback starts, not one period late. The input repeats with
// the period, so every period of the output must be the same, except for
// the fade-in at the very start.
TEST (RenderTool, AppliesItsSettingsFromTheFirstSample)
{
    const struct { const char* speed; const char* refresh; const char* bpm; int periodLength; } cases[] {
        { "speed=1/8",  "refresh=1/4",   "120", 22050 }, // shorter than the default period and slice
        { "speed=1/4",  "refresh=1 BAR", "120", 88200 }, // longer than both
        { "speed=1/32", "refresh=1/8",   "120", 11025 },
        { "speed=1/8",  "refresh=1/4",   "80",  33075 }, // not the 120 BPM a new instance assumes
    };

    const auto folder = scratchFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.speed) + " " + c.refresh + " at " + c.bpm + " BPM");
        const auto input = folder.getChildFile ("periodic.wav");
        writeWav (input, periodicNoise (c.periodLength, 4));

        const auto run = render (folder, { "--input", "periodic.wav", "--output", "out.wav", "--bpm", c.bpm,
                                           "--set", c.speed, "--set", c.refresh });
        ASSERT_EQ (run.exitCode, 0) << describe (run);

        const auto output = readWav (folder.getChildFile ("out.wav"));
        ASSERT_EQ (output.getNumSamples(), 4 * c.periodLength);

        const int reference = 2 * c.periodLength;

        for (int period : { 0, 1, 3 })
            EXPECT_LT (largestDifference (output, period * c.periodLength + fadeInSamples,
                                          output, reference + fadeInSamples, c.periodLength - fadeInSamples),
                       1.0e-6f)
                << "period " << period << " differs from period 2";
    }
}

//==============================================================================
TEST (RenderTool, RefusesBadCommandsAndKeepsTheOldOutput)
{
    const struct { const char* output; juce::StringArray arguments; int exitCode; const char* message; } cases[] {
        // checked before anything is opened
        { "out.mp3", {},                               2, "24-bit PCM WAV only; give a name ending in .wav" },
        { "out.wav", { "--sample-rate", "44100.9" },   2, "is not a whole number of hertz" },
        { "out.wav", { "--bpm", "0x78" },              2, "--bpm \"0x78\" is not a tempo" },
        { "out.wav", { "--input", "missing.wav" },     1, "no such file" },
        // refused once the plug-in is loaded, with the output already open
        { "out.wav", { "--set", "depth=0x32" },        2, "depth: \"0x32\" has \"x32\" after the number" },
        { "out.wav", { "--set", "depth=150" },         2, "outside the range" },
    };

    const auto folder = scratchFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output + (" " + c.arguments.joinIntoString (" ")));
        const auto target = folder.getChildFile (c.output);
        const bool hadOutput = target.hasFileExtension ("wav");

        if (hadOutput)
            target.replaceWithText ("an earlier render");

        auto arguments = c.arguments;
        arguments.addArray ({ "--output", c.output });
        const auto run = render (folder, arguments);

        EXPECT_EQ (run.exitCode, c.exitCode) << describe (run);
        EXPECT_TRUE (run.error.contains ("morvane_render: ")) << describe (run);
        EXPECT_TRUE (run.error.contains (c.message)) << describe (run);
        EXPECT_FALSE (run.output.contains ("wrote")) << describe (run);

        if (hadOutput)
            EXPECT_EQ (target.loadFileAsString(), "an earlier render");
        else
            EXPECT_FALSE (target.exists());

        // Nothing half-written is left behind, hidden or not.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto name = entry.getFile().getFileName();
            EXPECT_TRUE (name == c.output || name == "stdout.txt" || name == "stderr.txt") << "left behind: " << name;
        }

        target.deleteFile();
    }
}

//==============================================================================
// A device or a pipe is written in place, never replaced by a file, and its
// write errors are errors.
TEST (RenderTool, WritesIntoDevicesWithoutReplacingThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";

    const struct { const char* name; unsigned int major, minor; int exitCode; const char* message; } cases[] {
        { "full", 1, 7, 1, "cannot write " }, // every write fails: the disk is full
        { "null", 1, 3, 0, "wrote " },
    };

    const auto folder = scratchFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto node = folder.getChildFile (c.name);

        if (::mknod (node.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (c.major, c.minor)) != 0)
            GTEST_SKIP() << "cannot make a device node here: " << std::strerror (errno);

        // On a file system mounted without devices the node cannot be opened.
        if (const int probe = ::open (node.getFullPathName().toRawUTF8(), O_WRONLY); probe >= 0)
            ::close (probe);
        else
            GTEST_SKIP() << "device nodes do not work here: " << std::strerror (errno);

        const auto run = render (folder, { "--output", c.name });
        EXPECT_EQ (run.exitCode, c.exitCode) << describe (run);
        EXPECT_TRUE ((run.output + run.error).contains (c.message + node.getFullPathName())) << describe (run);

        if (c.exitCode != 0)
        {
            EXPECT_TRUE (run.error.contains (std::strerror (ENOSPC))) << describe (run);
            EXPECT_FALSE (run.output.contains ("wrote")) << describe (run);
        }

        struct stat info {};
        ASSERT_EQ (::lstat (node.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISCHR (info.st_mode)) << "the device node was replaced";
        EXPECT_EQ (info.st_rdev, makedev (c.major, c.minor));
    }
}

TEST (RenderTool, StreamsTheWholeWavIntoAPipeAndStandardOutput)
{
    const auto folder = scratchFolder();
    const auto renderTo = [&] (const juce::String& output, const juce::File& stdoutFile = {})
    {
        return render (folder, { "--set", "speed=1/8", "--bpm", "128", "--output", output }, stdoutFile);
    };

    const auto toFile = renderTo ("file.wav");
    ASSERT_EQ (toFile.exitCode, 0) << describe (toFile);

    juce::MemoryBlock expected;
    ASSERT_TRUE (folder.getChildFile ("file.wav").loadFileAsData (expected));

    // A pipe: its reader gets exactly the file's bytes, and the pipe stays a pipe.
    const auto pipe = folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0) << std::strerror (errno);

    // Read without blocking, so that a tool that never opens the pipe fails
    // the test rather than hanging it.
    const int readEnd = ::open (pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (readEnd, 0) << std::strerror (errno);

    ToolRun toPipe;
    std::atomic<bool> finished { false };
    std::thread writer ([&] { toPipe = renderTo ("pipe"); finished = true; });

    juce::MemoryOutputStream received;
    std::vector<char> buffer (1 << 16);

    for (;;)
    {
        const auto got = ::read (readEnd, buffer.data(), buffer.size());

        if (got > 0)
            received.write (buffer.data(), (size_t) got);
        else if (got == 0 && finished) // no writer left, and everything read
            break;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    writer.join();
    ::close (readEnd);

    EXPECT_EQ (toPipe.exitCode, 0) << describe (toPipe);
    EXPECT_TRUE (received.getMemoryBlock() == expected) << received.getDataSize() << " bytes, expected " << expected.getSize();

    struct stat info {};
    ASSERT_EQ (::lstat (pipe.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the pipe was replaced";

    // Standard output, here a file the caller opened: the WAV alone, the
    // messages on standard error.
    const auto captured = folder.getChildFile ("captured.wav");
    const auto toStdout = renderTo ("/dev/stdout", captured);

    EXPECT_EQ (toStdout.exitCode, 0) << toStdout.error;
    EXPECT_TRUE (toStdout.error.contains ("wrote /dev/stdout")) << toStdout.error;
    juce::MemoryBlock fromStdout;
    ASSERT_TRUE (captured.loadFileAsData (fromStdout));
    EXPECT_TRUE (fromStdout == expected) << fromStdout.getSize() << " bytes, expected " << expected.getSize();
}

//==============================================================================
// A file whose header promises more audio than it holds: what it holds is
// rendered, the user is told, and no silence is made up for the rest.
TEST (RenderTool, RendersOnlyTheAudioAFileHolds)
{
    const auto folder = scratchFolder();
    const auto whole = folder.getChildFile ("whole.wav");
    writeWav (whole, periodicNoise (44100, 1));

    const auto full = render (folder, { "--input", "whole.wav", "--output", "whole-out.wav" });
    ASSERT_EQ (full.exitCode, 0) << describe (full);
    const auto reference = readWav (folder.getChildFile ("whole-out.wav"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto start = audioStart (bytes);
    constexpr int bytesPerFrame = 2 * 3;

    const struct { const char* name; int keptFrames; int extraBytes; bool placeholderSize; } cases[] {
        { "cut short",          17000, 0,                 false },
        { "cut inside a frame", 17000, bytesPerFrame - 1, false },
        { "streamed",           44100, 0,                 true }, // complete, but its size never filled in
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damaged = bytes;
        damaged.setSize (start + (size_t) (c.keptFrames * bytesPerFrame + c.extraBytes));

        if (c.placeholderSize)
        {
            const juce::uint32 placeholder = 0xffffffffu;
            std::memcpy (static_cast<char*> (damaged.getData()) + start - 4, &placeholder, sizeof (placeholder));
        }

        ASSERT_TRUE (folder.getChildFile ("damaged.wav").replaceWithData (damaged.getData(), damaged.getSize()));
        const auto run = render (folder, { "--input", "damaged.wav", "--output", "damaged-out.wav" });

        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_TRUE (run.error.contains ("the header promises")) << describe (run);
        EXPECT_TRUE (run.output.contains ("wrote " + folder.getChildFile ("damaged-out.wav").getFullPathName()
                                          + ": " + juce::String ((double) c.keptFrames / sampleRate, 2) + " s"))
            << describe (run);

        const auto output = readWav (folder.getChildFile ("damaged-out.wav"));
        ASSERT_EQ (output.getNumSamples(), (int) c.keptFrames);
        EXPECT_EQ (largestDifference (output, 0, reference, 0, output.getNumSamples()), 0.0f);
    }
}
