// morvane_render as a person runs it: the built tool, the built Morvane.vst3,
// and files, pipes and device nodes of the tests' own.

#include "tools/host/NumberText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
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

        // Names in it need not be UTF-8, which juce::File cannot list. The
        // tests run as processes of their own, side by side: the first of
        // them make the shared folder above at the same moment, which
        // juce::File takes for a failure.
        std::error_code error;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), error);
        std::filesystem::create_directories (folder.getFullPathName().toStdString(), error);
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName() << ": " << error.message();
        return folder;
    }

    /** How the tool is started, beyond its arguments. */
    struct Launch
    {
        juce::File stdoutFile;                             // default: stdout.txt in the folder
        bool appendToStdout = false;                       // opened as `>>` opens it, not `>`
        bool appendToStderr = false;                       // as `2>>` opens it, not `2>`
        int joinedStream = -1;                             // STDERR_FILENO: `2>&1`; STDOUT_FILENO: `1>&2`
        const juce::MemoryBlock* standardInput = nullptr;  // written into a pipe
        bool withPermissionsApplying = false;              // as root, without the power to override them
        bool withoutChangingOwners = false;                // as root, without the power to give files away
    };

    /** Where a started program's standard streams go. */
    struct Streams
    {
        juce::File stdoutFile, stderrFile;
        int stdoutFlags = O_WRONLY | O_CREAT | O_TRUNC;
        int stderrFlags = O_WRONLY | O_CREAT | O_TRUNC;
        int joinedStream = -1;
        int standardInput = -1, otherEnd = -1;
        int workingFolder = -1;                   // instead of the folder's path: one past PATH_MAX has none
        std::vector<std::string> environment {};  // NAME=value, before this process's own
    };

    /** setpriv dropping capabilities from the bounding set, so that they are
        lost at exec: as root, permission bits are not checked and files may be
        given to anyone without them. */
    std::vector<std::string> withoutCapabilities (const Launch& launch)
    {
        juce::StringArray dropped;

        if (launch.withPermissionsApplying)
            dropped.addArray ({ "-dac_override", "-dac_read_search", "-fowner" });

        if (launch.withoutChangingOwners)
            dropped.add ("-chown");

        if (dropped.isEmpty() || ::geteuid() != 0)
            return {};

        return { "setpriv", "--bounding-set", dropped.joinIntoString (",").toStdString() };
    }

    /** Starts words[0] with the rest as arguments, in the folder named by
        these bytes, which need not be UTF-8. */
    pid_t spawn (std::vector<std::string> words, const std::string& folder, const Streams& streams)
    {
        std::vector<char*> argv;

        for (auto& w : words)
            argv.push_back (w.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, streams.stdoutFile.getFullPathName().toRawUTF8(),
                                          streams.stdoutFlags, 0644);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, streams.stderrFile.getFullPathName().toRawUTF8(),
                                          streams.stderrFlags, 0644);

        if (streams.joinedStream >= 0)
            posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO + STDERR_FILENO - streams.joinedStream, streams.joinedStream);

        if (streams.standardInput >= 0)
        {
            posix_spawn_file_actions_adddup2 (&actions, streams.standardInput, STDIN_FILENO);
            posix_spawn_file_actions_addclose (&actions, streams.otherEnd);
        }

        if (streams.workingFolder >= 0)
            posix_spawn_file_actions_addfchdir_np (&actions, streams.workingFolder);
        else
            posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());

        // The signals the tool handles reach it with their default action,
        // whatever this process inherited.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults, none;
        sigemptyset (&defaults);
        sigemptyset (&none);

        for (const int s : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            sigaddset (&defaults, s);

        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        auto ours = streams.environment;
        std::vector<char*> environment;

        for (auto& variable : ours)
            environment.push_back (variable.data());

        for (auto** variable = environ; *variable != nullptr; ++variable)
            environment.push_back (*variable);

        environment.push_back (nullptr);
        pid_t child = 0;

        if (posix_spawnp (&child, argv[0], &actions, &attributes, argv.data(), environment.data()) != 0)
            child = -1;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        return child;
    }

    pid_t spawn (std::vector<std::string> words, const juce::File& folder, const Streams& streams)
    {
        return spawn (std::move (words), folder.getFullPathName().toStdString(), streams);
    }

    int exitCodeOf (pid_t child)
    {
        int status = 0;

        if (child <= 0 || waitpid (child, &status, 0) != child)
            return -1;

        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    /** For a helper whose output is of no interest. */
    Streams toNowhere()
    {
        const auto devNull = juce::File ("/dev/null");
        return { devNull, devNull, O_WRONLY, O_WRONLY };
    }

    /** Whether a run with Launch::withPermissionsApplying sees permission bits. */
    bool canApplyPermissions()
    {
        if (::geteuid() != 0)
            return true;

        const auto folder = juce::File (MORVANE_RENDER_SCRATCH);
        std::error_code error;
        std::filesystem::create_directories (folder.getFullPathName().toStdString(), error);
        Launch launch;
        launch.withPermissionsApplying = true;
        auto words = withoutCapabilities (launch);
        words.push_back ("true");
        return exitCodeOf (spawn (words, folder, toNowhere())) == 0;
    }

    /** Starts morvane_render --plugin <the built bundle> arguments..., in folder. */
    pid_t startRender (const juce::File& folder, const juce::StringArray& arguments, const Launch& launch = {})
    {
        auto words = withoutCapabilities (launch);

        for (const auto* w : { MORVANE_RENDER_TOOL, "--plugin", MORVANE_VST3_BUNDLE })
            words.push_back (w);

        for (const auto& a : arguments)
            words.push_back (a.toStdString());

        Streams streams;
        streams.stdoutFile = launch.stdoutFile != juce::File() ? launch.stdoutFile : folder.getChildFile ("stdout.txt");
        streams.stdoutFlags = O_WRONLY | O_CREAT | (launch.appendToStdout ? O_APPEND : O_TRUNC);
        streams.stderrFile = folder.getChildFile ("stderr.txt");
        streams.stderrFlags = O_WRONLY | O_CREAT | (launch.appendToStderr ? O_APPEND : O_TRUNC);
        streams.joinedStream = launch.joinedStream;

        if (launch.standardInput == nullptr)
            return spawn (words, folder, streams);

        int ends[2];

        if (::pipe (ends) != 0)
            return -1;

        streams.standardInput = ends[0];
        streams.otherEnd = ends[1];
        const auto child = spawn (words, folder, streams);
        ::close (ends[0]);

        // A tool that stops reading must not stop this process.
        std::signal (SIGPIPE, SIG_IGN);
        const auto* bytes = static_cast<const char*> (launch.standardInput->getData());

        for (size_t left = launch.standardInput->getSize(); left > 0;)
        {
            const auto written = ::write (ends[1], bytes, left);

            if (written <= 0)
                break;

            bytes += written;
            left -= (size_t) written;
        }

        ::close (ends[1]);
        return child;
    }

    ToolRun finishRender (pid_t child, const juce::File& folder, const Launch& launch = {})
    {
        ToolRun run;
        run.exitCode = exitCodeOf (child);
        run.output = (launch.stdoutFile != juce::File() ? launch.stdoutFile : folder.getChildFile ("stdout.txt")).loadFileAsString();
        run.error = folder.getChildFile ("stderr.txt").loadFileAsString();
        return run;
    }

    /** morvane_render --plugin <the built bundle> arguments..., in folder, to its end. */
    ToolRun render (const juce::File& folder, const juce::StringArray& arguments, const Launch& launch = {})
    {
        return finishRender (startRender (folder, arguments, launch), folder, launch);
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
        auto stream = file.createInputStream();
        std::unique_ptr<juce::AudioFormatReader> reader (stream != nullptr ? juce::WavAudioFormat().createReaderFor (stream.release(), true)
                                                                           : nullptr);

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

    /** Every name under folder, links not followed, hidden ones too; the
        tool's captured messages left out. */
    std::set<std::string> listing (const juce::File& folder)
    {
        std::set<std::string> names;
        const std::filesystem::path root (folder.getFullPathName().toStdString());

        // A file the tool removes meanwhile is no error.
        std::error_code error;

        for (std::filesystem::recursive_directory_iterator entry (root, error), end; ! error && entry != end; entry.increment (error))
            names.insert (entry->path().lexically_relative (root).string());

        names.erase ("stdout.txt");
        names.erase ("stderr.txt");
        return names;
    }

    juce::String withFolder (const char* text, const juce::File& folder)
    {
        return juce::String (text).replace ("{}", folder.getFullPathName());
    }

    int modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    }

    /** The hidden file a render goes to beside its output, once it is there
        (the tool is under way); none after a minute. */
    juce::File awaitTemporaryFile (const juce::File& folder)
    {
        for (int tries = 0; tries < 60000; ++tries)
        {
            for (const auto& name : listing (folder))
                if (name.front() == '.')
                    return folder.getChildFile (name);

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return {};
    }

    /** The exit code, or -1 when the child has not ended within a minute (it is then killed). */
    int exitCodeWithinAMinute (pid_t child)
    {
        for (int tries = 0; tries < 60000; ++tries)
        {
            int status = 0;

            if (waitpid (child, &status, WNOHANG) == child)
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        ::kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
        return -1;
    }

    struct stat statusOf (const juce::File& file)
    {
        struct stat info {};
        EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
        return info;
    }

    /** The bytes of the file at path, which need not be UTF-8 (juce::File's
        paths must be); empty when it cannot be read. */
    std::string bytesOf (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (file), {} };
    }

    /** A juce::String holding exactly these bytes, UTF-8 or not, as a name
        from a command line may be. */
    juce::String rawText (const std::string& bytes)
    {
        return { juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()) };
    }

    /** The access ACL of the file at path as the system stores it; empty when it has none. */
    std::string accessAclOf (const juce::File& file)
    {
        char value[1024];
        const auto size = ::getxattr (file.getFullPathName().toRawUTF8(), "system.posix_acl_access", value, sizeof (value));
        return size > 0 ? std::string (value, (size_t) size) : std::string();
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
        { "out.wav", { "--input", "." },               1, "it is a folder, not a WAV file" },
        // refused once the plug-in is loaded, before the output is touched
        { "out.wav", { "--set", "depth=0x32" },        2, "depth: \"0x32\" has \"x32\" after the number" },
        { "out.wav", { "--set", "depth=150" },         2, "outside the range" },
        { "out.wav", { "--set", "speed=1/8", "--set", "depth=150" }, 2, "outside the range" },
        { "out.wav", { "--plugin", "Nothing.vst3" },   1, "no such plug-in" },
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
        EXPECT_TRUE (run.output.isEmpty()) << describe (run); // not even the settings that were taken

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

TEST (RenderTool, StreamsTheWholeWavIntoAPipeAndTheStandardStreams)
{
    const auto folder = scratchFolder();
    const auto renderTo = [&] (const juce::String& output, const Launch& launch = {})
    {
        return render (folder, { "--set", "speed=1/8", "--bpm", "128", "--output", output }, launch);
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

    // A pipe by the names a shell hands over: process substitution passes
    // /dev/fd/N, and /proc/self/fd/N names the same. A file by such a name is
    // written as the system opens that name.
    for (const auto* script : { R"("$@" --output >(cat > received.wav); wait $!)",
                                R"("$@" --output /proc/self/fd/5 5> >(cat > received.wav); wait $!)",
                                R"("$@" --output /dev/fd/5 5> received.wav)" })
    {
        SCOPED_TRACE (script);
        folder.getChildFile ("received.wav").deleteFile();
        const auto child = spawn ({ "bash", "-c", script, "bash", MORVANE_RENDER_TOOL, "--plugin", MORVANE_VST3_BUNDLE,
                                    "--set", "speed=1/8", "--bpm", "128" },
                                  folder, { folder.getChildFile ("stdout.txt"), folder.getChildFile ("stderr.txt") });
        const auto run = finishRender (child, folder);

        EXPECT_EQ (run.exitCode, 0) << describe (run);
        juce::MemoryBlock substituted;
        EXPECT_TRUE (folder.getChildFile ("received.wav").loadFileAsData (substituted) && substituted == expected)
            << substituted.getSize() << " bytes, expected " << expected.getSize() << "\n" << describe (run);
    }

    // Standard output or error, here a file the caller opened: the WAV alone,
    // the messages on the other stream, or nowhere when both streams lead to
    // that file. It is written where the file's position is, so what the
    // caller put there before stays.
    const struct { const char* path; bool append; bool isStderr; int joined; bool refused; } streams[] {
        { "/dev/stdout",  false, false, -1,            false },
        { "/dev/stdout",  true,  false, -1,            false },
        { "/dev/stderr",  true,  true,  -1,            false },
        { "/dev/stdout",  false, false, STDERR_FILENO, false }, // 2>&1
        { "/dev/stderr",  false, true,  STDOUT_FILENO, false }, // 1>&2
        { "/dev/stdout",  true,  false, STDERR_FILENO, true },  // and a mistake: its message stays out too
        { "captured.wav", true,  false, -1,            false }, // the file by its own name: replaced
    };

    for (const auto& c : streams)
    {
        SCOPED_TRACE (juce::String (c.path) + (c.append ? ", appended" : ", truncated") + (c.joined >= 0 ? ", joined" : "")
                      + (c.refused ? ", refused" : ""));
        const auto captured = folder.getChildFile (c.isStderr ? "stderr.txt" : "captured.wav");
        const juce::String before = c.append ? "KEEP THIS LINE\n" : "";
        ASSERT_TRUE (captured.replaceWithData (before.toRawUTF8(), before.getNumBytesAsUTF8()));

        Launch launch;
        launch.stdoutFile = c.isStderr ? juce::File() : captured;
        launch.appendToStdout = c.append && ! c.isStderr;
        launch.appendToStderr = c.append && c.isStderr;
        launch.joinedStream = c.joined;
        const auto run = c.refused ? render (folder, { "--set", "depth=500", "--output", c.path }, launch)
                                   : renderTo (c.path, launch);
        const auto& messages = c.isStderr ? run.output : run.error;

        EXPECT_EQ (run.exitCode, c.refused ? 2 : 0) << messages;

        const bool byName = c.path[0] != '/';

        if (c.joined < 0)
        {
            EXPECT_TRUE (messages.contains ("wrote ") && messages.contains (c.path)) << messages;
        }

        juce::MemoryBlock written;
        ASSERT_TRUE (captured.loadFileAsData (written));

        juce::MemoryBlock wanted (before.toRawUTF8(), byName ? 0 : before.getNumBytesAsUTF8());

        if (! c.refused)
            wanted.append (expected.getData(), expected.getSize());

        EXPECT_TRUE (written == wanted) << written.getSize() << " bytes, expected " << wanted.getSize();
    }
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

//==============================================================================
// A link is written through, as cp does: the file it names is created or
// replaced, and the link stays. A file that is replaced keeps its permissions.
TEST (RenderTool, WritesThroughLinksAndKeepsPermissions)
{
    const struct { const char* output; const char* link; const char* written; bool existed; } cases[] {
        { "out.wav",       nullptr,          "out.wav",     true },
        { "link.wav",      "sub/old.wav",    "sub/old.wav", true },
        { "links/new.wav", "../sub/new.wav", "sub/new.wav", false }, // relative to the link's folder
    };

    const auto folder = scratchFolder();
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("links").createDirectory());
    constexpr int unusualMode = 0604;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto output = folder.getChildFile (c.output);
        const auto written = folder.getChildFile (c.written);

        if (c.existed)
        {
            ASSERT_TRUE (written.replaceWithText ("an earlier render"));
            ASSERT_EQ (::chmod (written.getFullPathName().toRawUTF8(), unusualMode), 0);
        }

        if (c.link != nullptr)
        {
            ASSERT_EQ (::symlink (c.link, output.getFullPathName().toRawUTF8()), 0) << std::strerror (errno);
        }

        const auto run = render (folder, { "--output", c.output });
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_GT (readWav (written).getNumSamples(), 0);

        if (c.link != nullptr)
        {
            std::error_code error;
            EXPECT_EQ (std::filesystem::read_symlink (output.getFullPathName().toStdString(), error).string(), c.link)
                << "the link was replaced or changed";
        }

        if (c.existed)
        {
            EXPECT_EQ (modeOf (written), unusualMode);
        }
    }
}

//==============================================================================
// A replaced file keeps what cp and the shell keep: every name it has, its
// owner, group, mode and extended attributes (ACLs are some). Where a new
// file cannot be given them, the render is written into the old one in place.
TEST (RenderTool, KeepsTheNamesOwnerAndAttributesOfAReplacedFile)
{
    constexpr uid_t someoneElse = 65534;
    const auto me = ::geteuid();
    const auto myGroup = ::getegid();

    const struct { const char* name; const char* secondName; uid_t owner; gid_t group; int mode; const char* attribute;
                   bool withoutChangingOwners; } cases[] {
        { "linked.wav",      "other-name.wav", me,          myGroup,     0640, nullptr,             false },
        { "noted.wav",       nullptr,          me,          myGroup,     0604, "user.morvane.note", false },
        { "theirs.wav",      nullptr,          someoneElse, someoneElse, 0664, nullptr,             false },
        { "theirs-kept.wav", nullptr,          someoneElse, someoneElse, 0664, nullptr,             true },
    };

    const auto folder = scratchFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.owner != me && me != 0)
        {
            std::cout << "[  SKIPPED ] " << c.name << ": giving a file to another user needs root\n";
            continue;
        }

        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("an earlier render"));
        const auto path = file.getFullPathName().toStdString();
        ASSERT_EQ (::chown (path.c_str(), c.owner, c.group), 0) << std::strerror (errno);
        ASSERT_EQ (::chmod (path.c_str(), (mode_t) c.mode), 0);

        if (c.secondName != nullptr)
        {
            ASSERT_EQ (::link (path.c_str(), folder.getChildFile (c.secondName).getFullPathName().toRawUTF8()), 0);
        }

        if (c.attribute != nullptr && ::setxattr (path.c_str(), c.attribute, "kept", 4, 0) != 0)
        {
            std::cout << "[  SKIPPED ] " << c.name << ": no extended attributes here: " << std::strerror (errno) << "\n";
            continue;
        }

        const auto before = statusOf (file);
        Launch launch;
        launch.withoutChangingOwners = c.withoutChangingOwners;
        const auto run = render (folder, { "--output", c.name }, launch);
        ASSERT_EQ (run.exitCode, 0) << describe (run);

        const auto after = statusOf (file);
        EXPECT_EQ (readWav (file).getNumSamples(), 8 * 44100); // four bars at 120 BPM
        EXPECT_EQ (after.st_uid, c.owner);
        EXPECT_EQ (after.st_gid, c.group);
        EXPECT_EQ ((int) (after.st_mode & 07777), c.mode);
        EXPECT_EQ (after.st_nlink, before.st_nlink);
        if (c.secondName != nullptr)
        {
            EXPECT_EQ (statusOf (folder.getChildFile (c.secondName)).st_ino, after.st_ino) << "the names were split";
        }

        if (c.attribute != nullptr)
        {
            char value[16] {};
            EXPECT_EQ (::getxattr (path.c_str(), c.attribute, value, sizeof (value)), 4);
            EXPECT_STREQ (value, "kept");
        }

    }

    for (const auto& name : listing (folder))
        EXPECT_NE (name.front(), '.') << "left behind: " << name;
}

//==============================================================================
// A new output is made as the shell's `>` makes a file there: the umask
// applies, or in a folder with a default ACL that ACL, whose mask lets a
// named user write the file as it lets them write any other new one.
TEST (RenderTool, MakesANewOutputAsTheShellMakesAFile)
{
    const struct { const char* folder; const char* defaultAcl; mode_t umask; } cases[] {
        { "plain",   nullptr,       022 },
        { "private", nullptr,       077 },
        { "shared",  "u:nobody:rw", 022 },
    };

    const auto folder = scratchFolder();
    const auto quiet = toNowhere();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        const auto sub = folder.getChildFile (c.folder);
        ASSERT_TRUE (sub.createDirectory());

        if (c.defaultAcl != nullptr)
        {
            const auto set = exitCodeOf (spawn ({ "setfacl", "-d", "-m", c.defaultAcl, c.folder }, folder, quiet));
            ASSERT_NE (set, -1) << "setfacl is missing: bash tools/setup.sh installs it";

            if (set != 0)
            {
                std::cout << "[  SKIPPED ] " << c.folder << ": this file system takes no ACLs\n";
                continue;
            }
        }

        const auto previous = ::umask (c.umask);
        const auto shell = exitCodeOf (spawn ({ "sh", "-c", ": > shell.wav" }, sub, quiet));
        const auto run = render (folder, { "--output", juce::String (c.folder) + "/new.wav" });
        ::umask (previous);

        ASSERT_EQ (shell, 0);
        ASSERT_EQ (run.exitCode, 0) << describe (run);

        const auto made = sub.getChildFile ("new.wav"), wanted = sub.getChildFile ("shell.wav");
        EXPECT_EQ (statusOf (made).st_mode, statusOf (wanted).st_mode);
        EXPECT_EQ (statusOf (made).st_gid, statusOf (wanted).st_gid);
        EXPECT_EQ (accessAclOf (made), accessAclOf (wanted));
        EXPECT_EQ (accessAclOf (wanted).empty(), c.defaultAcl == nullptr);
    }
}

//==============================================================================
// A link in a sticky folder anyone can write to (/tmp) is followed only for
// its owner, or when it is the folder owner's, as the system's rule has it:
// otherwise anyone could lead another user's render onto a file of theirs.
// The tool applies that rule itself, so it holds for root as well, and where
// the system's own check is switched off.
TEST (RenderTool, FollowsLinksOnlyWhereTheSystemWould)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links and folders of another user need root";

    constexpr uid_t someoneElse = 65534;
    const auto folder = scratchFolder();
    const auto target = folder.getChildFile ("target.wav");

    const struct { const char* folder; int mode; uid_t owner; } folders[] {
        { "shared", 01777, 0 },           // as /tmp is
        { "owned",  01777, someoneElse },
        { "open",   0777,  0 },           // not sticky
    };

    for (const auto& f : folders)
    {
        const auto path = folder.getChildFile (f.folder).getFullPathName().toStdString();
        ASSERT_EQ (::mkdir (path.c_str(), 0755), 0);
        ASSERT_EQ (::chown (path.c_str(), f.owner, f.owner), 0);
        ASSERT_EQ (::chmod (path.c_str(), (mode_t) f.mode), 0);
    }

    const struct { const char* link; const char* leadsTo; uid_t owner; } links[] {
        { "shared/theirs.wav", "../target.wav",     someoneElse },
        { "shared/mine.wav",   "../target.wav",     0 },
        { "owned/theirs.wav",  "../target.wav",     someoneElse },
        { "open/theirs.wav",   "../target.wav",     someoneElse },
        { "via.wav",           "shared/theirs.wav", 0 },
    };

    for (const auto& l : links)
    {
        const auto path = folder.getChildFile (l.link).getFullPathName().toStdString();
        ASSERT_EQ (::symlink (l.leadsTo, path.c_str()), 0);
        ASSERT_EQ (::lchown (path.c_str(), l.owner, l.owner), 0);
    }

    const struct { const char* output; const char* refusal; } cases[] {
        { "shared/theirs.wav", "cannot write {}/shared/theirs.wav: it is a link in {}/shared, a sticky folder anyone can "
                               "write to, and belongs neither to you nor to the folder's owner; such a link is not followed" },
        { "via.wav",           "cannot write {}/via.wav: {}/shared/theirs.wav is a link in {}/shared" },
        { "shared/mine.wav",   nullptr },
        { "owned/theirs.wav",  nullptr },
        { "open/theirs.wav",   nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        ASSERT_TRUE (target.replaceWithText ("an earlier render"));
        const auto before = listing (folder);
        const auto run = render (folder, { "--output", c.output });

        if (c.refusal != nullptr)
        {
            EXPECT_EQ (run.exitCode, 1) << describe (run);
            EXPECT_TRUE (run.error.contains ("morvane_render: " + withFolder (c.refusal, folder))) << describe (run);
            EXPECT_EQ (target.loadFileAsString(), "an earlier render");
        }
        else
        {
            EXPECT_EQ (run.exitCode, 0) << describe (run);
            EXPECT_EQ (readWav (target).getNumSamples(), 8 * 44100);
        }

        EXPECT_EQ (listing (folder), before);
        EXPECT_TRUE (folder.getChildFile (c.output).isSymbolicLink());
    }
}

//==============================================================================
// The output is opened by its name only once the render is complete, so the
// system resolves it then: a link pointed elsewhere meanwhile leads the render
// to its new target. An output that cannot be written by then keeps the
// complete render in the temporary file, and the error says where it is.
TEST (RenderTool, WritesWhereTheOutputLeadsOnceTheRenderIsComplete)
{
    if (! canApplyPermissions())
        GTEST_SKIP() << "root here, and the capabilities that override permissions cannot be dropped";

    const auto folder = scratchFolder();
    const auto first = folder.getChildFile ("first.wav"), second = folder.getChildFile ("second.wav");
    const auto link = folder.getChildFile ("link.wav"), out = folder.getChildFile ("out.wav");

    for (const auto& file : { first, second, out })
        ASSERT_TRUE (file.replaceWithText ("an earlier render"));

    ASSERT_EQ (::symlink ("first.wav", link.getFullPathName().toRawUTF8()), 0);
    // A second name: replaced in place, through the name given.
    ASSERT_EQ (::link (out.getFullPathName().toRawUTF8(), folder.getChildFile ("other-name.wav").getFullPathName().toRawUTF8()), 0);

    Launch withoutOverride;
    withoutOverride.withPermissionsApplying = true;
    constexpr int renderedSamples = 48 * 44100; // four bars at 20 BPM
    const auto slowlyTo = [] (const char* output) // a second or so: time to act while it renders
    {
        return juce::StringArray { "--bpm", "20", "--block", "1", "--output", output };
    };

    // Pointed elsewhere meanwhile.
    {
        const auto child = startRender (folder, slowlyTo ("link.wav"), withoutOverride);
        const auto temporary = awaitTemporaryFile (folder);
        ASSERT_TRUE (link.deleteFile());
        ASSERT_EQ (::symlink ("second.wav", link.getFullPathName().toRawUTF8()), 0);
        const auto run = finishRender (child, folder);
        ASSERT_NE (temporary, juce::File()) << describe (run);

        EXPECT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_EQ (readWav (second).getNumSamples(), renderedSamples);
        EXPECT_EQ (first.loadFileAsString(), "an earlier render");
        EXPECT_FALSE (temporary.exists());
    }

    // Made read-only meanwhile.
    {
        const auto child = startRender (folder, slowlyTo ("out.wav"), withoutOverride);
        const auto temporary = awaitTemporaryFile (folder);
        ASSERT_EQ (::chmod (out.getFullPathName().toRawUTF8(), 0444), 0);
        const auto run = finishRender (child, folder);
        ASSERT_NE (temporary, juce::File()) << describe (run);

        EXPECT_EQ (run.exitCode, 1) << describe (run);
        EXPECT_TRUE (run.error.contains ("morvane_render: cannot write " + out.getFullPathName() + ": "
                                         + juce::String (std::strerror (EACCES)) + "; the complete render is in "
                                         + temporary.getFullPathName())) << describe (run);
        EXPECT_EQ (out.loadFileAsString(), "an earlier render");
        EXPECT_EQ (readWav (temporary).getNumSamples(), renderedSamples);
    }
}

//==============================================================================
// A path is handed to the system as given: "linkdir/../x" names x in the
// folder above the one linkdir leads to, as the shell has it, not ./x as it
// would be if ".." were taken off as text.
TEST (RenderTool, ReadsPathsAsTheSystemDoes)
{
    const auto folder = scratchFolder();
    ASSERT_TRUE (folder.getChildFile ("elsewhere/sub").createDirectory());
    ASSERT_EQ (::symlink ("elsewhere/sub", folder.getChildFile ("linkdir").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (MORVANE_VST3_BUNDLE, folder.getChildFile ("elsewhere/Morvane.vst3").getFullPathName().toRawUTF8()), 0);
    writeWav (folder.getChildFile ("elsewhere/in.wav"), periodicNoise (4410, 2));

    // What the names would be taken for, read as text.
    for (const auto* name : { "mix.wav", "in.wav" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("not this one"));

    const struct { juce::StringArray arguments; const char* written; } cases[] {
        { { "--output", "linkdir/../mix.wav" },                                     "elsewhere/mix.wav" },
        { { "--input", "linkdir/../in.wav", "--output", "from-input.wav" },        "from-input.wav" },
        { { "--plugin", "linkdir/../Morvane.vst3", "--output", "from-plugin.wav" }, "from-plugin.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto run = render (folder, c.arguments);

        EXPECT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_GT (readWav (folder.getChildFile (c.written)).getNumSamples(), 0);

        for (const auto* name : { "mix.wav", "in.wav" })
            EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), "not this one");
    }
}

//==============================================================================
// Any name the shell can create is written under that name: one as long as a
// name may be, and one that is not UTF-8, in a folder whose name is not either.
TEST (RenderTool, WritesAnyNameTheShellCanCreate)
{
    const auto folder = scratchFolder();
    const auto root = folder.getFullPathName().toStdString() + "/";
    const auto reference = render (folder, { "--output", "reference.wav" });
    ASSERT_EQ (reference.exitCode, 0) << describe (reference);
    const auto expected = bytesOf (root + "reference.wav");
    ASSERT_EQ (::mkdir ((root + "d\xe9").c_str(), 0755), 0);

    const struct { const char* what; std::string name; } cases[] {
        { "255 bytes, the longest a name may be", std::string (251, 'x') + ".wav" },
        { "Latin-1 bytes",                        "d\xe9/caf\xe9.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto exitCode = exitCodeWithinAMinute (startRender (folder, { "--output", rawText (c.name) }));
        const auto written = bytesOf (root + c.name);

        EXPECT_EQ (exitCode, 0) << folder.getChildFile ("stderr.txt").loadFileAsString();
        EXPECT_TRUE (written == expected) << written.size() << " bytes, expected " << expected.size();
    }

    for (const auto& name : listing (folder))
        EXPECT_NE (std::filesystem::path (name).filename().string().front(), '.') << "left behind: " << name;
}

//==============================================================================
// A pipe read to its end cannot be read again: every option is checked before
// the input is read, and a mistake leaves what the pipe holds in it.
TEST (RenderTool, ChecksEveryOptionBeforeReadingTheInput)
{
    const struct { juce::StringArray arguments; int exitCode; const char* message; } cases[] {
        { { "--set", "depth=500" },            2, "depth: \"500\" is outside the range" },
        { { "--set", "speed=1/7" },            2, "speed: \"1/7\" is not one of" },
        { { "--plugin", "Nothing.vst3" },      1, "no such plug-in" },
        { { "--output", "missing/out.wav" },   1, "does not exist" },
        { { "--output", std::string (252, 'x') + ".wav" }, 1, std::strerror (ENAMETOOLONG) }, // as `: > name` says
    };

    const auto folder = scratchFolder();
    std::signal (SIGPIPE, SIG_IGN);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));

        // The writing end stays open: a tool that read to the end would wait for ever.
        int ends[2];
        ASSERT_EQ (::pipe (ends), 0);
        const std::string held (1000, 'x');
        ASSERT_EQ (::write (ends[1], held.data(), held.size()), (ssize_t) held.size());

        std::vector<std::string> words { MORVANE_RENDER_TOOL, "--plugin", MORVANE_VST3_BUNDLE, "--input", "/dev/stdin",
                                         "--output", "out.wav" };

        for (const auto& a : c.arguments)
            words.push_back (a.toStdString());

        Streams streams { folder.getChildFile ("stdout.txt"), folder.getChildFile ("stderr.txt") };
        streams.standardInput = ends[0];
        streams.otherEnd = ends[1];
        const auto exitCode = exitCodeWithinAMinute (spawn (words, folder, streams));
        const auto error = folder.getChildFile ("stderr.txt").loadFileAsString();

        EXPECT_EQ (exitCode, c.exitCode) << error;
        EXPECT_TRUE (error.contains (c.message)) << error;

        int unread = -1;
        EXPECT_EQ (::ioctl (ends[0], FIONREAD, &unread), 0);
        EXPECT_EQ (unread, (int) held.size());
        ::close (ends[0]);
        ::close (ends[1]);
    }
}

//==============================================================================
// An output that cannot be written is refused before anything is created,
// with the reason: no folder is made, and a link stays as it was.
TEST (RenderTool, RefusesOutputsInFoldersThatAreNotThere)
{
    const struct { const char* output; const char* message; } cases[] {
        { "miss2/a/out.wav", "cannot write {}/miss2/a/out.wav: the folder {}/miss2/a does not exist" },
        { "afile/out.wav",   "cannot write {}/afile/out.wav: {}/afile is a file, not a folder" },
        { "afile/b/out.wav", "cannot write {}/afile/b/out.wav: {}/afile is a file, not a folder" },
        { "dangling.wav",    "cannot write {}/miss3/target.wav: the folder {}/miss3 does not exist" },
        { "~/out.wav",       "cannot write {}/~/out.wav: the folder {}/~ does not exist" }, // the shell's to expand
        { "out.wav/",        "{}/out.wav/ names a folder, not a file" },
    };

    const auto folder = scratchFolder();
    ASSERT_TRUE (folder.getChildFile ("afile").replaceWithText ("a file"));
    ASSERT_EQ (::symlink ("miss3/target.wav", folder.getChildFile ("dangling.wav").getFullPathName().toRawUTF8()), 0);
    const auto before = listing (folder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto run = render (folder, { "--output", c.output });

        EXPECT_EQ (run.exitCode, 1) << describe (run);
        EXPECT_TRUE (run.error.contains ("morvane_render: " + withFolder (c.message, folder))) << describe (run);
        EXPECT_TRUE (run.output.isEmpty()) << describe (run);
        EXPECT_EQ (listing (folder), before);
        EXPECT_TRUE (folder.getChildFile ("dangling.wav").isSymbolicLink());
    }
}

//==============================================================================
// As the shell does, a write-protected file is refused; a folder that allows
// no new files cannot take the temporary file a render goes to first.
TEST (RenderTool, RefusesWhatPermissionsForbidAndSaysWhy)
{
    if (! canApplyPermissions())
        GTEST_SKIP() << "root here, and the capabilities that override permissions cannot be dropped";

    const struct { const char* output; const char* message; } cases[] {
        { "ro.wav",          "morvane_render: {}/ro.wav is write-protected" },
        { "closed/kept.wav", "cannot replace {}/closed/kept.wav: a render goes to a temporary file in its folder first, "
                             "and {}/closed does not allow new files" },
        { "closed/new.wav",  "cannot create {}/closed/new.wav: the folder {}/closed does not allow new files" },
    };

    const auto folder = scratchFolder();
    const auto closed = folder.getChildFile ("closed");
    ASSERT_TRUE (closed.createDirectory());

    for (const auto& [file, mode] : { std::pair { folder.getChildFile ("ro.wav"), 0444 },
                                      std::pair { closed.getChildFile ("kept.wav"), 0644 } })
    {
        ASSERT_TRUE (file.replaceWithText ("an earlier render"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
    }

    ASSERT_EQ (::chmod (closed.getFullPathName().toRawUTF8(), 0555), 0);
    const auto before = listing (folder);
    Launch withoutOverride;
    withoutOverride.withPermissionsApplying = true;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto run = render (folder, { "--output", c.output }, withoutOverride);

        EXPECT_EQ (run.exitCode, 1) << describe (run);
        EXPECT_TRUE (run.error.contains (withFolder (c.message, folder))) << describe (run);
        EXPECT_EQ (listing (folder), before);
        EXPECT_EQ (folder.getChildFile ("ro.wav").loadFileAsString(), "an earlier render");
        EXPECT_EQ (modeOf (folder.getChildFile ("ro.wav")), 0444);
        EXPECT_EQ (closed.getChildFile ("kept.wav").loadFileAsString(), "an earlier render");
    }

    ::chmod (closed.getFullPathName().toRawUTF8(), 0755);
}

//==============================================================================
// In a folder one may write to but not read (a drop folder), a render is
// complete once it has the output's name: that the folder cannot be opened to
// sync the name to the disk is no failure.
TEST (RenderTool, ARenderInAFolderOneCannotReadIsASuccess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user needs root";

    if (! canApplyPermissions())
        GTEST_SKIP() << "the capabilities that override permissions cannot be dropped";

    constexpr uid_t someoneElse = 65534;
    const struct { const char* folder; int mode; bool existed; } cases[] {
        { "drop",        01733, false },
        { "drop-open",   0733,  false },
        { "drop-mine",   01733, true }, // a file of one's own there, replaced
    };

    const auto folder = scratchFolder();
    Launch withoutOverride;
    withoutOverride.withPermissionsApplying = true;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        const auto sub = folder.getChildFile (c.folder);
        const auto output = sub.getChildFile ("x.wav");
        ASSERT_TRUE (sub.createDirectory());

        if (c.existed)
        {
            ASSERT_TRUE (output.replaceWithText ("an earlier render"));
        }

        ASSERT_EQ (::chown (sub.getFullPathName().toRawUTF8(), someoneElse, someoneElse), 0);
        ASSERT_EQ (::chmod (sub.getFullPathName().toRawUTF8(), (mode_t) c.mode), 0);
        const auto run = render (folder, { "--output", juce::String (c.folder) + "/x.wav" }, withoutOverride);

        EXPECT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_TRUE (run.error.isEmpty()) << describe (run);
        EXPECT_TRUE (run.output.contains ("wrote " + output.getFullPathName())) << describe (run);
        EXPECT_EQ (readWav (output).getNumSamples(), 8 * 44100);
        EXPECT_EQ (listing (sub), std::set<std::string> { "x.wav" });
    }
}

//==============================================================================
// A pipe, or /dev/stdin, is read to its end first. A WAV file in a sample
// format the reader lacks is named as such, with the conversion that helps.
TEST (RenderTool, ReadsPipesAndNamesTheWavFormatsItCannotRead)
{
    const auto folder = scratchFolder();
    writeWav (folder.getChildFile ("input.wav"), periodicNoise (44100, 1));
    juce::MemoryBlock input;
    ASSERT_TRUE (folder.getChildFile ("input.wav").loadFileAsData (input));

    const auto fromFile = render (folder, { "--input", "input.wav", "--output", "from-file.wav" });
    ASSERT_EQ (fromFile.exitCode, 0) << describe (fromFile);
    juce::MemoryBlock expected;
    ASSERT_TRUE (folder.getChildFile ("from-file.wav").loadFileAsData (expected));

    Launch throughStandardInput;
    throughStandardInput.standardInput = &input;
    const auto fromStdin = render (folder, { "--input", "/dev/stdin", "--output", "from-stdin.wav" }, throughStandardInput);
    EXPECT_EQ (fromStdin.exitCode, 0) << describe (fromStdin);
    juce::MemoryBlock viaStdin;
    EXPECT_TRUE (folder.getChildFile ("from-stdin.wav").loadFileAsData (viaStdin) && viaStdin == expected);

    // A named pipe, fed once the tool opens it; never opened, the test fails rather than hangs.
    const auto fifo = folder.getChildFile ("input.fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0) << std::strerror (errno);
    const auto child = startRender (folder, { "--input", "input.fifo", "--output", "from-fifo.wav" });
    int writeEnd = -1;

    for (int tries = 0; writeEnd < 0 && tries < 60000; ++tries)
        if ((writeEnd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) < 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_GE (writeEnd, 0) << "the tool never opened the pipe";
    ::fcntl (writeEnd, F_SETFL, 0);
    EXPECT_EQ (::write (writeEnd, input.getData(), input.getSize()), (ssize_t) input.getSize());
    ::close (writeEnd);

    const auto fromFifo = finishRender (child, folder);
    EXPECT_EQ (fromFifo.exitCode, 0) << describe (fromFifo);
    juce::MemoryBlock viaFifo;
    EXPECT_TRUE (folder.getChildFile ("from-fifo.wav").loadFileAsData (viaFifo) && viaFifo == expected);

    // 64-bit float, as numerical tools write it.
    juce::MemoryOutputStream wav;
    const int frames = 4410, channels = 2;
    wav.write ("RIFF", 4);
    wav.writeInt (36 + frames * channels * 8);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (3); // WAVE_FORMAT_IEEE_FLOAT
    wav.writeShort ((short) channels);
    wav.writeInt (44100);
    wav.writeInt (44100 * channels * 8);
    wav.writeShort ((short) (channels * 8));
    wav.writeShort (64);
    wav.write ("data", 4);
    wav.writeInt (frames * channels * 8);

    for (int i = 0; i < frames * channels; ++i)
        wav.writeDouble (0.25 * std::sin (0.01 * i));

    ASSERT_TRUE (folder.getChildFile ("f64.wav").replaceWithData (wav.getData(), wav.getDataSize()));
    const auto refused = render (folder, { "--input", "f64.wav", "--output", "f64-out.wav" });

    EXPECT_EQ (refused.exitCode, 1) << describe (refused);
    EXPECT_TRUE (refused.error.contains (folder.getChildFile ("f64.wav").getFullPathName() + " holds 64-bit float samples"))
        << describe (refused);
    EXPECT_TRUE (refused.error.contains ("sox '" + folder.getChildFile ("f64.wav").getFullPathName()
                                         + "' -e floating-point -b 32 ")) << describe (refused);
    EXPECT_FALSE (folder.getChildFile ("f64-out.wav").exists());
}

//==============================================================================
// Interrupted, the tool leaves the old output as it was and no temporary file
// beside it, and ends as the signal says.
TEST (RenderTool, AnInterruptedRenderLeavesNothingBehind)
{
    const auto folder = scratchFolder();
    const auto output = folder.getChildFile ("out.wav");

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        ASSERT_TRUE (output.replaceWithText ("an earlier render"));

        // Minutes of audio a sample at a time: far longer than it takes to interrupt.
        const auto child = startRender (folder, { "--bpm", "5", "--block", "1", "--output", "out.wav" });
        ASSERT_GT (child, 0);

        const auto temporary = awaitTemporaryFile (folder);

        // Not readable by others while it renders: the output it replaces may be private.
        EXPECT_EQ (modeOf (temporary) & 077, 0) << temporary.getFullPathName();

        ::kill (child, signalNumber);
        const auto run = finishRender (child, folder);
        ASSERT_NE (temporary, juce::File()) << "no temporary file appeared; " << describe (run);

        EXPECT_EQ (run.exitCode, 128 + signalNumber) << describe (run);
        EXPECT_EQ (output.loadFileAsString(), "an earlier render");
        EXPECT_EQ (listing (folder), std::set<std::string> { "out.wav" });
    }
}

//==============================================================================
namespace
{
    /** A run whose messages may hold any bytes: kept as bytes, since a
        juce::String made from bytes that are not UTF-8 misreads them. */
    struct RawRun
    {
        int exitCode = -1;
        std::string output, error;
    };

    std::ostream& operator<< (std::ostream& stream, const RawRun& run)
    {
        return stream << "exit " << run.exitCode << "\nstdout: " << run.output << "\nstderr: " << run.error;
    }

    /** morvane_render --plugin <the built bundle> arguments..., in the
        working folder named by these bytes, or in streams.workingFolder; its
        messages in stdout.txt and stderr.txt in folder; ended after a minute. */
    RawRun renderIn (const juce::File& folder, const std::string& workingFolder, const std::vector<std::string>& arguments,
                     Streams streams = {})
    {
        std::vector<std::string> words { MORVANE_RENDER_TOOL, "--plugin", MORVANE_VST3_BUNDLE };
        words.insert (words.end(), arguments.begin(), arguments.end());

        if (streams.stdoutFile == juce::File())
            streams.stdoutFile = folder.getChildFile ("stdout.txt");

        streams.stderrFile = folder.getChildFile ("stderr.txt");

        RawRun run;
        run.exitCode = exitCodeWithinAMinute (spawn (words, workingFolder, streams));
        run.output = bytesOf (streams.stdoutFile.getFullPathName().toStdString());
        run.error = bytesOf (streams.stderrFile.getFullPathName().toStdString());
        return run;
    }

    /** The bytes of the file `name` in the folder open as `folder`. */
    std::string bytesAt (int folder, const char* name)
    {
        const int descriptor = ::openat (folder, name, O_RDONLY | O_CLOEXEC);
        std::string bytes;

        for (char buffer[1 << 16]; descriptor >= 0;)
        {
            const auto got = ::read (descriptor, buffer, sizeof (buffer));

            if (got <= 0)
                break;

            bytes.append (buffer, (size_t) got);
        }

        if (descriptor >= 0)
            ::close (descriptor);

        return bytes;
    }
}

//==============================================================================
// Names are bytes: a working folder, an output, an input or a folder above
// them whose name is not UTF-8 is used as those bytes, and a relative path is
// taken from the working folder, as the shell takes it. Each render lands
// where `: > name` would put it, under exactly those bytes, or is refused as
// the shell refuses it.
TEST (RenderTool, TakesNamesAsTheBytesTheSystemHandsOver)
{
    const auto folder = scratchFolder();
    const auto root = folder.getFullPathName().toStdString() + "/";
    writeWav (folder.getChildFile ("in.wav"), periodicNoise (4410, 4));

    for (const auto& arguments : { juce::StringArray { "--output", "loop.wav" },
                                   juce::StringArray { "--input", "in.wav", "--output", "from-input.wav" } })
    {
        const auto reference = render (folder, arguments);
        ASSERT_EQ (reference.exitCode, 0) << describe (reference);
    }

    const auto loop = bytesOf (root + "loop.wav"), fromInput = bytesOf (root + "from-input.wav");

    // \xc3 and \xaf read as text make one character of a slash between them;
    // \xc0\xaf is an overlong slash; \xe9 is a lone lead byte, \x80 and \xff stray ones.
    for (const auto* made : { "\xb5", "\xc3/\xaf", "\xc0\xaf", "\xe9\xe9" })
        ASSERT_TRUE (std::filesystem::create_directories (root + made));

    std::filesystem::copy_file (root + "in.wav", root + "\xb5/in\xff.wav");
    std::filesystem::copy_file (root + "in.wav", root + "\xe9\xe9/in\xc0\xaf.wav");

    // Where text would put them instead.
    for (const auto* decoy : { "out.wav", "\xc3/out.wav" })
        std::ofstream (root + decoy) << "not this one";

    const struct { const char* what; std::string workingFolder; std::vector<std::string> arguments; std::string landing;
                   const std::string& expected; } cases[] {
        { "working folder not UTF-8",               "\xb5",     { "--output", "out.wav" }, "\xb5/out.wav", loop },
        { "working folder read across a slash",     "\xc3/\xaf", { "--output", "out.wav" }, "\xc3/\xaf/out.wav", loop },
        { "working folder with an overlong slash",  "\xc0\xaf", { "--output", "out.wav" }, "\xc0\xaf/out.wav", loop },
        { "name JUCE writes past its buffer for",   "",         { "--output", "voil\xe0_la_chanson_du_dimanche_soir.wav" },
                                                                "voil\xe0_la_chanson_du_dimanche_soir.wav", loop },
        { "stray continuation byte",                "",         { "--output", "caf\x80.wav" }, "caf\x80.wav", loop },
        { "lone lead byte in a folder of them",     "\xe9\xe9", { "--output", "\xe2.wav" }, "\xe9\xe9/\xe2.wav", loop },
        { "input and working folder not UTF-8",     "\xb5",     { "--input", "in\xff.wav", "--output", "in.wav" },
                                                                "\xb5/in.wav", fromInput },
        { "input overlong, in a folder not UTF-8",  "",         { "--input", "\xe9\xe9/in\xc0\xaf.wav", "--output", "\xc0\xaf/in.wav" },
                                                                "\xc0\xaf/in.wav", fromInput },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto before = listing (folder);
        const auto run = renderIn (folder, root + c.workingFolder, c.arguments);

        EXPECT_EQ (run.exitCode, 0) << run;
        EXPECT_TRUE (bytesOf (root + c.landing) == c.expected) << run;
        EXPECT_NE (run.output.find ("wrote " + root + c.landing + ": "), std::string::npos) << run;
        before.insert (c.landing);
        EXPECT_EQ (listing (folder), before);
    }

    for (const auto* decoy : { "out.wav", "\xc3/out.wav" })
        EXPECT_TRUE (bytesOf (root + decoy) == "not this one") << decoy;

    // Refused as the shell refuses, naming the bytes given; and a plug-in by a
    // path that is not UTF-8, which JUCE cannot load, as a mistake in the command.
    std::filesystem::copy (MORVANE_VST3_BUNDLE, root + "\xb5/Morvane.vst3", std::filesystem::copy_options::recursive);

    const struct { const char* what; std::string workingFolder; std::vector<std::string> arguments; int exitCode;
                   std::string message; } refusals[] {
        { "a stray byte after .wav",    "",     { "--output", "a.wav\x80" }, 2, "--output a.wav\x80: this tool writes 24-bit PCM WAV only" },
        { "a folder that is not there", "",     { "--output", "\xb5\xb5/out.wav" }, 1, "the folder " + root + "\xb5\xb5 does not exist" },
        { "a plug-in's path",           "",     { "--output", "out.wav", "--plugin", "\xb5/Morvane.vst3" }, 2,
                                                "cannot load \xb5/Morvane.vst3: JUCE loads a plug-in only from a path that is UTF-8" },
        { "a plug-in's folder",         "\xb5", { "--output", "out.wav", "--plugin", "Morvane.vst3" }, 2,
                                                "cannot load Morvane.vst3: JUCE loads a plug-in only from a path that is UTF-8" },
    };

    for (const auto& c : refusals)
    {
        SCOPED_TRACE (c.what);
        const auto before = listing (folder);
        const auto run = renderIn (folder, root + c.workingFolder, c.arguments);

        EXPECT_EQ (run.exitCode, c.exitCode) << run;
        EXPECT_NE (run.error.find (c.message), std::string::npos) << run;
        EXPECT_EQ (listing (folder), before);
    }

    // A render to a pipe or standard output goes through $TMPDIR: one whose
    // name is not UTF-8 is used as it is, and an empty one is taken as unset.
    for (const auto& temporaryFolder : { root + "\xb5", std::string() })
    {
        SCOPED_TRACE ("TMPDIR=" + temporaryFolder);
        Streams streams;
        streams.stdoutFile = folder.getChildFile ("captured.wav");
        streams.environment = { "TMPDIR=" + temporaryFolder };
        auto before = listing (folder);
        before.insert ("captured.wav");
        const auto run = renderIn (folder, root, { "--output", "/dev/stdout" }, streams);

        EXPECT_EQ (run.exitCode, 0) << run.error;
        EXPECT_TRUE (run.output == loop) << run.output.size() << " bytes, expected " << loop.size();
        EXPECT_EQ (listing (folder), before);
    }
}

//==============================================================================
// A working folder that has been removed creates nothing, as the shell
// refuses `: > out.wav` there; paths as long as the system takes, and a
// working folder deeper than a path can name, are written.
TEST (RenderTool, WritesAsFarAsTheSystemReaches)
{
    const auto folder = scratchFolder();
    const auto root = folder.getFullPathName().toStdString() + "/";
    ASSERT_EQ (render (folder, { "--output", "loop.wav" }).exitCode, 0);
    const auto loop = bytesOf (root + "loop.wav");

    // Removed while the tool stands in it: where the name would go if the
    // folder were taken as gone, nothing appears.
    {
        const char* name = "morvane-render-check-removed-folder.wav";
        ASSERT_EQ (::mkdir ((root + "gone").c_str(), 0755), 0);
        Streams streams;
        streams.workingFolder = ::open ((root + "gone").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ (::rmdir ((root + "gone").c_str()), 0);
        const auto run = renderIn (folder, {}, { "--output", name }, streams);
        ::close (streams.workingFolder);
        const bool wroteAtTheTop = std::filesystem::remove (std::string ("/") + name);

        EXPECT_EQ (run.exitCode, 1) << run;
        EXPECT_NE (run.error.find (std::strerror (ENOENT)), std::string::npos) << run;
        EXPECT_FALSE (wroteAtTheTop);
    }

    // An absolute path of 4,090 bytes, with a short name: the system takes
    // up to 4,095. Its folders are named by bytes that are not UTF-8 either.
    {
        std::string path = root.substr (0, root.size() - 1);
        const std::string name = "/o.wav";

        while (path.size() + name.size() < 4090)
        {
            const auto length = std::min<size_t> (200, 4090 - path.size() - name.size() - 1);
            path.append (1, '/').append (length, '\xe9');
        }

        ASSERT_TRUE (std::filesystem::create_directories (path));
        path += name;
        ASSERT_EQ (path.size(), 4090u);
        const auto run = renderIn (folder, root, { "--output", path });

        EXPECT_EQ (run.exitCode, 0) << run;
        EXPECT_TRUE (bytesOf (path) == loop);
    }

    // A working folder 4,500 bytes deep, which no path can name.
    {
        std::vector<int> levels { ::open (root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) };
        const std::string level (250, 'd');

        while (levels.size() < 19)
        {
            ASSERT_EQ (::mkdirat (levels.back(), level.c_str(), 0755), 0) << std::strerror (errno);
            levels.push_back (::openat (levels.back(), level.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }

        Streams streams;
        streams.workingFolder = levels.back();
        const auto run = renderIn (folder, {}, { "--output", "out.wav" }, streams);

        EXPECT_EQ (run.exitCode, 0) << run;
        EXPECT_TRUE (bytesAt (levels.back(), "out.wav") == loop);

        // What no path reaches, removed level by level.
        ::unlinkat (levels.back(), "out.wav", 0);

        for (auto at = levels.size() - 1; at > 0; --at)
        {
            ::close (levels[at]);
            ::unlinkat (levels[at - 1], level.c_str(), AT_REMOVEDIR);
        }

        ::close (levels.front());
    }
}

//==============================================================================
// Interrupted in a folder whose name is not UTF-8, the tool removes exactly
// the hidden file it made there, and the old output stays whole.
TEST (RenderTool, AnInterruptedRenderInAFolderOfAnyNameLeavesNothingBehind)
{
    const auto folder = scratchFolder();
    const auto sub = folder.getFullPathName().toStdString() + "/\xb5";
    ASSERT_TRUE (std::filesystem::create_directories (sub));

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        std::ofstream (sub + "/out.wav") << "an earlier render";

        std::vector<std::string> words { MORVANE_RENDER_TOOL, "--plugin", MORVANE_VST3_BUNDLE,
                                         "--bpm", "5", "--block", "1", "--output", sub + "/out.wav" };
        const auto child = spawn (words, folder, { folder.getChildFile ("stdout.txt"), folder.getChildFile ("stderr.txt") });
        ASSERT_GT (child, 0);

        bool started = false;

        for (int tries = 0; ! started && tries < 60000; ++tries)
        {
            for (const auto& entry : std::filesystem::directory_iterator (sub))
                started = started || entry.path().filename().string().front() == '.';

            if (! started)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        ::kill (child, signalNumber);
        const auto exitCode = exitCodeWithinAMinute (child);
        ASSERT_TRUE (started) << "no temporary file appeared";

        EXPECT_EQ (exitCode, 128 + signalNumber);
        EXPECT_TRUE (bytesOf (sub + "/out.wav") == "an earlier render");
        std::set<std::string> left;

        for (const auto& entry : std::filesystem::directory_iterator (sub))
            left.insert (entry.path().filename().string());

        EXPECT_EQ (left, std::set<std::string> { "out.wav" });
    }
}

//==============================================================================
// What was checked is what is written: a file swapped for a link between the
// check and the write, at the moment the tool opens it, is not written
// through. The link is planted by a fixture preloaded into the tool; the
// render is refused and kept in its hidden file, and the file the link leads
// to is untouched.
TEST (RenderTool, DoesNotFollowALinkSwappedInAfterTheCheck)
{
    const auto folder = scratchFolder();
    const auto root = folder.getFullPathName().toStdString() + "/";

    const struct { const char* what; const char* output; const char* swapped; } cases[] {
        { "a file with a second name, written in place", "out.wav",  "out.wav" },
        { "a link to a file not there yet",              "link.wav", "new.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::filesystem::remove_all (root + "case");
        ASSERT_TRUE (std::filesystem::create_directories (root + "case"));
        const auto at = root + "case/";
        std::ofstream (at + "private.wav") << "another user's file";
        std::ofstream (at + "out.wav") << "an earlier render";
        ASSERT_EQ (::link ((at + "out.wav").c_str(), (at + "second-name.wav").c_str()), 0);
        ASSERT_EQ (::symlink ("new.wav", (at + "link.wav").c_str()), 0);

        Streams streams;
        streams.environment = { "LD_PRELOAD=" MORVANE_SYSTEM_CALL_FIXTURE, "MORVANE_SWAP_PATH=" + at + c.swapped,
                                "MORVANE_SWAP_TARGET=private.wav" };
        const auto run = renderIn (folder, at, { "--output", c.output }, streams);

        EXPECT_TRUE (bytesOf (at + "private.wav") == "another user's file") << run;
        EXPECT_EQ (run.exitCode, 1) << run;
        EXPECT_NE (run.error.find ("was replaced after it was checked, and is not written through; the complete render is in "
                                   + at + ".morvane_render_"), std::string::npos) << run;
        EXPECT_TRUE (std::filesystem::is_symlink (at + c.swapped)) << "the fixture did not act";
    }
}

//==============================================================================
// Once the render has the output's name, only a disk's error is one: a file
// system that does not sync folders is none, and an error the disk reports is
// told, with the render in place. The failing disk is a fixture preloaded
// into the tool.
TEST (RenderTool, TellsOfADiskErrorOnceTheRenderIsInPlace)
{
    const auto folder = scratchFolder();
    const auto root = folder.getFullPathName().toStdString() + "/";

    const struct { int error; int exitCode; const char* message; } cases[] {
        { EINVAL, 0, nullptr },
        { EIO,    1, "morvane_render: the render is in place as {}/out.wav, but the disk reported an error while recording its name: " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::strerror (c.error));
        Streams streams;
        streams.environment = { "LD_PRELOAD=" MORVANE_SYSTEM_CALL_FIXTURE, "MORVANE_FOLDER_SYNC_ERROR=" + std::to_string (c.error) };
        const auto run = renderIn (folder, root, { "--output", "out.wav" }, streams);

        EXPECT_EQ (run.exitCode, c.exitCode) << run;
        EXPECT_EQ (readWav (folder.getChildFile ("out.wav")).getNumSamples(), 8 * 44100);

        if (c.message == nullptr)
            EXPECT_TRUE (run.error.empty()) << run;
        else
            EXPECT_NE (run.error.find (withFolder (c.message, folder).toStdString() + std::strerror (c.error)), std::string::npos) << run;
    }
}
