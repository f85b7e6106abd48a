#include "tools/render/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
    juce::String reasonFor (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    juce::Result failWith (const juce::String& what, int error)
    {
        return juce::Result::fail ("cannot " + what + ": " + reasonFor (error));
    }

    /** All of it, resuming after signals and partial writes; errno on failure. */
    bool writeAll (int descriptor, const void* data, size_t size)
    {
        const auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto written = ::write (descriptor, bytes, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            bytes += written;
            size -= (size_t) written;
        }

        return true;
    }

    /** Unbuffered: the WAV writer hands over whole chunks, and every failed
        write is seen at once rather than at a flush whose result is lost. */
    class DescriptorStream final : public juce::OutputStream
    {
    public:
        DescriptorStream (int descriptorToUse, juce::String& errorToSet)
            : descriptor (descriptorToUse), error (errorToSet) {}

        bool write (const void* data, size_t numBytes) override
        {
            if (error.isNotEmpty())
                return false;

            if (! writeAll (descriptor, data, numBytes))
            {
                error = reasonFor (errno);
                return false;
            }

            position += (juce::int64) numBytes;
            return true;
        }

        bool setPosition (juce::int64 newPosition) override
        {
            if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
                return false;

            position = newPosition;
            return true;
        }

        juce::int64 getPosition() override { return position; }
        void flush() override {}

    private:
        int descriptor;
        juce::String& error;
        juce::int64 position = 0;
    };

    bool isSameFileAs (int descriptor, const struct stat& info)
    {
        struct stat standard {};
        return ::fstat (descriptor, &standard) == 0 && standard.st_dev == info.st_dev && standard.st_ino == info.st_ino;
    }

    int closeDescriptor (int& descriptor)
    {
        const int result = descriptor >= 0 ? ::close (descriptor) : 0;
        descriptor = -1;
        return result;
    }

    juce::String folderOf (const juce::String& path)
    {
        const int slash = path.lastIndexOfChar ('/');
        return slash <= 0 ? juce::String ("/") : path.substring (0, slash);
    }

    /** The file that path names once every symbolic link on its end is
        followed; paths are joined as the system does, not tidied, so that
        ".." after a linked folder means what it means to the system. */
    juce::Result followLinks (const juce::String& path, juce::String& resolved)
    {
        resolved = path;

        for (int hops = 0;; ++hops)
        {
            struct stat info {};

            if (::lstat (resolved.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
                return juce::Result::ok();

            if (hops == 40)
                return failWith ("write " + path, ELOOP);

            char link[PATH_MAX];
            const auto length = ::readlink (resolved.toRawUTF8(), link, sizeof (link));

            if (length < 0 || length == (ssize_t) sizeof (link))
                return failWith ("write " + path, length < 0 ? errno : ENAMETOOLONG);

            const auto linked = juce::String::fromUTF8 (link, (int) length);
            resolved = linked.startsWithChar ('/') ? linked : folderOf (resolved) + "/" + linked;
        }
    }

    //==============================================================================
    // The temporary file, for a signal handler to remove: its name is written
    // before the file is created, and given up once it is renamed or removed.
    char pendingName[PATH_MAX];
    std::atomic<bool> havePending { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

    void removePendingAndStop (int signalNumber)
    {
        if (havePending.load (std::memory_order_acquire))
            ::unlink (pendingName);

        // SA_RESETHAND has restored the default action: the program ends as
        // the signal says, and its status tells the caller so.
        ::raise (signalNumber);
    }

    void removePendingOnSignals()
    {
        static bool installed = false;

        if (std::exchange (installed, true))
            return;

        for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        {
            struct sigaction current {};

            // Ignored on purpose (nohup, a background job): it stays so.
            if (::sigaction (signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
                continue;

            struct sigaction action {};
            action.sa_handler = removePendingAndStop;
            action.sa_flags = (int) SA_RESETHAND;
            sigemptyset (&action.sa_mask);
            ::sigaction (signalNumber, &action, nullptr);
        }
    }

    void setPending (const juce::String& path)
    {
        havePending.store (false, std::memory_order_release);

        if (path.isNotEmpty())
        {
            path.copyToUTF8 (pendingName, sizeof (pendingName));
            havePending.store (true, std::memory_order_release);
        }
    }

    /** A new file of a name no other has, in folder; its descriptor, or -1
        with errno set. */
    int createUniqueFile (const juce::String& folder, const juce::String& stem, const juce::String& extension,
                          juce::String& path)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            path = folder + "/" + stem + "_temp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                 + extension;
            setPending (path);
            const int descriptor = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

            if (descriptor >= 0 || errno != EEXIST)
            {
                if (descriptor < 0)
                    setPending ({});

                return descriptor;
            }
        }

        setPending ({});
        return -1;
    }
}

//==============================================================================
OutputFile::~OutputFile()
{
    closeDescriptor (temporaryDescriptor);
    closeDescriptor (streamDescriptor);

    if (temporary.isNotEmpty())
    {
        ::unlink (temporary.toRawUTF8());
        setPending ({});
    }
}

juce::Result OutputFile::check (const juce::File& path)
{
    given = path.getFullPathName();
    struct stat info {};

    // Standard output or error is written through the descriptor this program
    // was given, not opened again by name: that would start at the file's
    // beginning, not where its position is (or at its end, for a file opened
    // to append).
    if (::stat (given.toRawUTF8(), &info) == 0)
    {
        for (const int descriptor : { STDOUT_FILENO, STDERR_FILENO })
        {
            if (isSameFileAs (descriptor, info))
            {
                target = given;
                stream = true;
                givenDescriptor = descriptor;
                return juce::Result::ok();
            }
        }
    }

    // A link stays; the file it names is created or replaced.
    if (const auto followed = followLinks (given, target); followed.failed())
        return followed;

    if (::stat (target.toRawUTF8(), &info) != 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return checkFolder();

        return failWith ("write " + given, errno);
    }

    if (S_ISDIR (info.st_mode))
        return juce::Result::fail (given + " is a folder, not a file name");

    stream = ! S_ISREG (info.st_mode);

    if (::access (target.toRawUTF8(), W_OK) != 0)
    {
        // As the shell and cp do, a file without write permission is not replaced.
        if (errno == EACCES && ! stream)
            return juce::Result::fail (target + " is write-protected");

        return failWith ("write " + target, errno);
    }

    return stream ? juce::Result::ok() : checkFolder();
}

juce::Result OutputFile::checkFolder() const
{
    const auto folder = folderOf (target);
    struct stat info {};

    if (::stat (folder.toRawUTF8(), &info) == 0)
    {
        if (! S_ISDIR (info.st_mode))
            return juce::Result::fail ("cannot write " + target + ": " + folder + " is a file, not a folder");

        if (::access (folder.toRawUTF8(), W_OK | X_OK) == 0)
            return juce::Result::ok();

        const auto reason = " does not allow new files (" + reasonFor (errno) + ")";

        if (::access (target.toRawUTF8(), F_OK) == 0)
            return juce::Result::fail ("cannot replace " + target + ": a render goes to a temporary file in its folder "
                                       "first, and " + folder + reason);

        return juce::Result::fail ("cannot create " + target + ": the folder " + folder + reason);
    }

    if (errno != ENOENT && errno != ENOTDIR)
        return failWith ("write " + target, errno);

    // The nearest one above that exists may be a file: that is what to mend.
    for (auto above = folderOf (folder);; above = folderOf (above))
    {
        if (::stat (above.toRawUTF8(), &info) == 0)
        {
            if (! S_ISDIR (info.st_mode))
                return juce::Result::fail ("cannot write " + target + ": " + above + " is a file, not a folder");

            break;
        }

        if (above == "/")
            break;
    }

    return juce::Result::fail ("cannot write " + target + ": the folder " + folder + " does not exist");
}

juce::Result OutputFile::open()
{
    removePendingOnSignals();

    if (givenDescriptor >= 0)
    {
        streamDescriptor = ::fcntl (givenDescriptor, F_DUPFD_CLOEXEC, 0);

        if (streamDescriptor < 0)
            return failWith ("write " + given, errno);
    }
    else if (stream)
    {
        // Blocks until a reader opens a pipe, as any program writing to one does.
        streamDescriptor = ::open (target.toRawUTF8(), O_WRONLY | O_CLOEXEC);

        if (streamDescriptor < 0)
            return failWith ("write " + given, errno);
    }

    if (stream)
    {
        // Only this program needs it: nameless from the start, nothing can leave it behind.
        juce::String path;
        temporaryDescriptor = createUniqueFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName(),
                                                "morvane_render", ".wav", path);

        if (temporaryDescriptor < 0)
            return failWith ("create a temporary file in " + folderOf (path), errno);

        ::unlink (path.toRawUTF8());
        setPending ({});
        return juce::Result::ok();
    }

    const auto name = target.fromLastOccurrenceOf ("/", false, false);
    const int dot = name.lastIndexOfChar ('.');
    temporaryDescriptor = createUniqueFile (folderOf (target), "." + (dot > 0 ? name.substring (0, dot) : name),
                                            dot > 0 ? name.substring (dot) : juce::String(), temporary);

    if (temporaryDescriptor < 0)
    {
        const auto error = errno;
        temporary = {};
        return failWith ("write " + target, error);
    }

    return juce::Result::ok();
}

juce::String OutputFile::getWriteError() const
{
    const auto name = stream ? "the temporary file for " + given : target;
    return "cannot write " + name + ": " + (writeError.isNotEmpty() ? writeError : juce::String ("unknown error"));
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    return std::make_unique<DescriptorStream> (temporaryDescriptor, writeError);
}

juce::Result OutputFile::commit()
{
    if (writeError.isNotEmpty())
        return juce::Result::fail (getWriteError());

    if (! stream)
    {
        // A file that is replaced keeps its permissions.
        struct stat old {};

        if (::stat (target.toRawUTF8(), &old) == 0)
            ::fchmod (temporaryDescriptor, old.st_mode & 07777);

        // On the disk before it replaces the old file, or a crash could leave neither.
        if (::fsync (temporaryDescriptor) != 0 || closeDescriptor (temporaryDescriptor) != 0)
            return failWith ("write " + target, errno);

        if (::rename (temporary.toRawUTF8(), target.toRawUTF8()) != 0)
            return failWith ("replace " + target, errno);

        temporary = {};
        setPending ({});
        return juce::Result::ok();
    }

    if (::lseek (temporaryDescriptor, 0, SEEK_SET) != 0)
        return failWith ("read back the temporary file for " + given, errno);

    std::vector<char> buffer ((size_t) 1 << 16);

    for (;;)
    {
        const auto got = ::read (temporaryDescriptor, buffer.data(), buffer.size());

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return failWith ("read back the temporary file for " + given, errno);

        if (got == 0)
            break;

        if (! writeAll (streamDescriptor, buffer.data(), (size_t) got))
            return failWith ("write " + given, errno);
    }

    if (closeDescriptor (streamDescriptor) != 0)
        return failWith ("write " + given, errno);

    return juce::Result::ok();
}
