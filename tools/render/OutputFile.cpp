#include "tools/render/OutputFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

    /** The part after the last slash, in bytes: a name need not be UTF-8, and
        juce::String miscounts the characters of one that is not. */
    std::string_view nameOf (const juce::String& path)
    {
        const std::string_view bytes (path.toRawUTF8());
        return bytes.substr (bytes.rfind ('/') + 1);
    }

    juce::String folderOf (const juce::String& path)
    {
        const std::string_view bytes (path.toRawUTF8());
        const auto slash = bytes.rfind ('/');
        return slash == 0 || slash == bytes.npos ? juce::String ("/")
                                                 : juce::String (juce::CharPointer_UTF8 (bytes.data()),
                                                                 juce::CharPointer_UTF8 (bytes.data() + slash));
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

    /** A new file of a name no other has, in folder, created with mode as
        open() takes it; its descriptor, or -1 with errno set and path empty. */
    int createUniqueFile (const juce::String& folder, mode_t mode, juce::String& path)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            // Short and fixed, whatever the output is called: any name the
            // folder takes leaves room for it.
            path = folder + "/.morvane_render_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".wav";
            setPending (path);
            const int descriptor = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);

            if (descriptor >= 0)
                return descriptor;

            if (errno != EEXIST)
                break;
        }

        const auto error = errno;
        setPending ({});
        path = {};
        errno = error;
        return -1;
    }

    /** Holds SIGINT, SIGTERM and SIGHUP back while it lives: while the output
        is rewritten in place, ending would leave neither it nor the render whole. */
    class SignalsHeld
    {
    public:
        SignalsHeld()
        {
            sigset_t held;
            sigemptyset (&held);

            for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
                sigaddset (&held, signalNumber);

            ::sigprocmask (SIG_BLOCK, &held, &previous);
        }

        ~SignalsHeld() { ::sigprocmask (SIG_SETMASK, &previous, nullptr); }

    private:
        sigset_t previous;
    };

    /** Copies from the start of one file to the end of the other; errno on failure. */
    bool copyAll (int from, int to)
    {
        if (::lseek (from, 0, SEEK_SET) != 0)
            return false;

        std::vector<char> buffer ((size_t) 1 << 16);

        for (;;)
        {
            const auto got = ::read (from, buffer.data(), buffer.size());

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return got == 0;

            if (! writeAll (to, buffer.data(), (size_t) got))
                return false;
        }
    }

    //==============================================================================
    struct LinkWalk
    {
        juce::Result mayFollow = juce::Result::ok();
        juce::String end; // the name the last link leads to
    };

    /** Walks the links a name ends in, as the system does when it opens it,
        and applies the system's rule for them (fs.protected_symlinks, which
        may be switched off): a link in a sticky folder anyone can write to,
        such as /tmp, is followed only for the link's owner or when the link
        belongs to the folder's owner, so that no one can plant a link there
        that leads another user's writes elsewhere. */
    LinkWalk walkLinks (const juce::String& path)
    {
        LinkWalk walk { juce::Result::ok(), path };

        // Past the system's own limit it refuses, and says so when asked to open.
        for (int hops = 0; hops < 40; ++hops)
        {
            struct stat link {};

            if (::lstat (walk.end.toRawUTF8(), &link) != 0 || ! S_ISLNK (link.st_mode))
                break;

            const auto folder = folderOf (walk.end);
            struct stat parent {};
            constexpr mode_t openToAll = S_ISVTX | S_IWOTH;

            if (::stat (folder.toRawUTF8(), &parent) == 0 && (parent.st_mode & openToAll) == openToAll
                && link.st_uid != ::geteuid() && link.st_uid != parent.st_uid)
            {
                walk.mayFollow = juce::Result::fail ("cannot write " + path + ": " + (walk.end == path ? juce::String ("it") : walk.end)
                                                     + " is a link in " + folder
                                                     + ", a sticky folder anyone can write to, and belongs neither to you "
                                                       "nor to the folder's owner; such a link is not followed");
                break;
            }

            char linked[PATH_MAX];
            const auto length = ::readlink (walk.end.toRawUTF8(), linked, sizeof (linked));

            if (length <= 0 || length == (ssize_t) sizeof (linked))
                break;

            const auto next = juce::String::fromUTF8 (linked, (int) length);
            walk.end = next.startsWithChar ('/') ? next : folder + "/" + next;
        }

        return walk;
    }

    //==============================================================================
    /** The names of a file's extended attributes, from listxattr or
        flistxattr; none where the file system has none. */
    template <typename List>
    std::optional<std::vector<std::string>> attributeNames (List list)
    {
        for (;;)
        {
            const auto size = list (nullptr, 0);

            if (size < 0)
                return errno == ENOTSUP ? std::make_optional (std::vector<std::string>()) : std::nullopt;

            std::vector<char> text ((size_t) size + 1);
            const auto got = list (text.data(), (size_t) size);

            if (got < 0 && errno == ERANGE)
                continue; // grown meanwhile

            if (got < 0)
                return std::nullopt;

            std::vector<std::string> names;

            for (ssize_t at = 0; at < got; at += (ssize_t) names.back().size() + 1)
                names.emplace_back (text.data() + at);

            return names;
        }
    }

    /** Gives the file open as `to` exactly the extended attributes of the
        file at `from` (ACLs are some of them); false when it cannot. */
    bool copyAttributes (const char* from, int to)
    {
        const auto wanted = attributeNames ([&] (char* names, size_t size) { return ::listxattr (from, names, size); });
        const auto present = attributeNames ([&] (char* names, size_t size) { return ::flistxattr (to, names, size); });

        if (! wanted.has_value() || ! present.has_value())
            return false;

        // Some the new file got from its folder (a default ACL) the old one lacks.
        for (const auto& name : *present)
            if (std::find (wanted->begin(), wanted->end(), name) == wanted->end() && ::fremovexattr (to, name.c_str()) != 0)
                return false;

        for (const auto& name : *wanted)
        {
            const auto size = ::getxattr (from, name.c_str(), nullptr, 0);

            if (size < 0)
                return false;

            std::vector<char> value ((size_t) size + 1);
            const auto got = ::getxattr (from, name.c_str(), value.data(), (size_t) size);

            if (got < 0 || ::fsetxattr (to, name.c_str(), value.data(), (size_t) got, 0) != 0)
                return false;
        }

        return true;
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

juce::Result OutputFile::check (const juce::String& path)
{
    given = path;
    struct stat info {};
    const bool exists = ::stat (given.toRawUTF8(), &info) == 0;
    const int lookupError = errno;

    if (exists && ! S_ISCHR (info.st_mode))
    {
        haveIdentity = true;
        identityDevice = info.st_dev;
        identityInode = info.st_ino;
    }

    if (const auto name = nameOf (given); name.empty() || name == "." || name == "..")
        return juce::Result::fail (given + " names a folder, not a file");

    const auto links = walkLinks (given);

    if (links.mayFollow.failed())
        return links.mayFollow;

    // Standard output or error, named as such (/dev/stdout, /dev/fd/2: links
    // to the file they are open on), is written through the descriptor this
    // program was given, not opened again by name: that would start at the
    // file's beginning, not where its position is (or at its end, for a file
    // opened to append). A file named by its own name is that file, whatever
    // else is open on it.
    if (exists && links.end != given)
    {
        for (const int descriptor : { STDOUT_FILENO, STDERR_FILENO })
        {
            if (isSameFileAs (descriptor, info))
            {
                stream = true;
                givenDescriptor = descriptor;
                return juce::Result::ok();
            }
        }
    }

    if (! exists)
    {
        if (lookupError != ENOENT && lookupError != ENOTDIR)
            return failWith ("write " + given, lookupError);

        // Through a link to nothing yet, the system creates the file where the link leads.
        landing = links.end;
        return checkFolder (landing);
    }

    if (S_ISDIR (info.st_mode))
        return juce::Result::fail (given + " is a folder, not a file name");

    if (S_ISSOCK (info.st_mode))
        return juce::Result::fail ("cannot write " + given + ": it is a socket, which this tool writes to only as its "
                                   "standard output or error");

    stream = ! S_ISREG (info.st_mode);
    replacing = ! stream;

    if (::access (given.toRawUTF8(), W_OK) != 0)
    {
        // As the shell and cp do, a file without write permission is not replaced.
        if (errno == EACCES && ! stream)
            return juce::Result::fail (given + " is write-protected");

        return failWith ("write " + given, errno);
    }

    landing = links.end;
    return stream ? juce::Result::ok() : checkFolder (landing);
}

juce::Result OutputFile::checkFolder (const juce::String& file) const
{
    const auto folder = folderOf (file);
    struct stat info {};

    if (::stat (folder.toRawUTF8(), &info) == 0)
    {
        if (! S_ISDIR (info.st_mode))
            return juce::Result::fail ("cannot write " + file + ": " + folder + " is a file, not a folder");

        if (::access (folder.toRawUTF8(), W_OK | X_OK) == 0)
            return juce::Result::ok();

        const auto reason = " does not allow new files (" + reasonFor (errno) + ")";

        if (::access (file.toRawUTF8(), F_OK) == 0)
            return juce::Result::fail ("cannot replace " + file + ": a render goes to a temporary file in its folder "
                                       "first, and " + folder + reason);

        return juce::Result::fail ("cannot create " + file + ": the folder " + folder + reason);
    }

    if (errno != ENOENT && errno != ENOTDIR)
        return failWith ("write " + file, errno);

    // The nearest one above that exists may be a file: that is what to mend.
    for (auto above = folderOf (folder);; above = folderOf (above))
    {
        if (::stat (above.toRawUTF8(), &info) == 0)
        {
            if (! S_ISDIR (info.st_mode))
                return juce::Result::fail ("cannot write " + file + ": " + above + " is a file, not a folder");

            break;
        }

        if (above == "/")
            break;
    }

    return juce::Result::fail ("cannot write " + file + ": the folder " + folder + " does not exist");
}

bool OutputFile::wouldMixWith (int descriptor) const
{
    if (descriptor == givenDescriptor)
        return true;

    struct stat info {};
    return haveIdentity && ::fstat (descriptor, &info) == 0 && info.st_dev == identityDevice && info.st_ino == identityInode;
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
        // By name, so the system decides what it leads to (/dev/fd/N, a link).
        // Blocks until a reader opens a pipe, as any program writing to one does.
        streamDescriptor = ::open (given.toRawUTF8(), O_WRONLY | O_CLOEXEC);

        if (streamDescriptor < 0)
            return failWith ("write " + given, errno);
    }

    if (stream)
    {
        // Only this program needs it: nameless at once, nothing can leave it behind.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
        juce::String path;
        temporaryDescriptor = createUniqueFile (folder, 0600, path);

        if (temporaryDescriptor < 0)
            return failWith ("create a temporary file in " + folder, errno);

        ::unlink (path.toRawUTF8());
        setPending ({});
        return juce::Result::ok();
    }

    // A new output is made as the system makes any new file there (the umask or
    // the folder's default ACL decides). One that replaces a file stays private
    // until it is given that file's owner, mode and attributes: the old one may be private.
    temporaryDescriptor = createUniqueFile (folderOf (landing), replacing ? 0600 : 0666, temporary);

    return temporaryDescriptor < 0 ? failWith ("write " + given, errno) : juce::Result::ok();
}

juce::String OutputFile::getWriteError() const
{
    const auto name = stream ? "the temporary file for " + given : given;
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

    if (stream)
    {
        if (! copyAll (temporaryDescriptor, streamDescriptor))
            return failWith ("write " + given, errno);

        if (closeDescriptor (streamDescriptor) != 0)
            return failWith ("write " + given, errno);

        return juce::Result::ok();
    }

    // On the disk before anything of the old file goes, or a crash could leave neither.
    if (::fsync (temporaryDescriptor) != 0)
        return failWith ("write " + given, errno);

    struct stat old {};

    // Gone meanwhile, a replaced file is made afresh by the system, in place.
    if (::lstat (given.toRawUTF8(), &old) != 0)
        return errno == ENOENT && ! replacing ? replace() : writeInPlace(); // the latter says why it cannot

    if (S_ISREG (old.st_mode) && old.st_nlink == 1 && carryOver (old))
        return replace();

    return writeInPlace();
}

bool OutputFile::carryOver (const struct stat& old) const
{
    struct stat made {};

    if (::fstat (temporaryDescriptor, &made) != 0)
        return false;

    // Owner and group first: a change of owner clears the set-id bits of the mode.
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        && ::fchown (temporaryDescriptor, old.st_uid, old.st_gid) != 0)
        return false;

    return copyAttributes (given.toRawUTF8(), temporaryDescriptor) && ::fchmod (temporaryDescriptor, old.st_mode & 07777) == 0;
}

juce::Result OutputFile::replace()
{
    if (closeDescriptor (temporaryDescriptor) != 0)
        return failWith ("write " + given, errno);

    if (::rename (temporary.toRawUTF8(), given.toRawUTF8()) != 0)
        return failWith ("replace " + given, errno);

    temporary = {};
    setPending ({});

    // The new name on the disk too, where the folder lets itself be synced: a
    // folder one may write to but not read, or a file system that does not
    // sync folders, refuses, and the render is the output all the same.
    if (const int folder = ::open (folderOf (given).toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }

    return juce::Result::ok();
}

juce::Result OutputFile::writeInPlace()
{
    // Links are checked again: one may have been planted meanwhile.
    if (const auto links = walkLinks (given); links.mayFollow.failed())
        return keepTemporary (links.mayFollow.getErrorMessage());

    const SignalsHeld held;

    // Whatever the name leads to now, and never waiting for a pipe's reader.
    const int target = ::open (given.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);

    if (target < 0)
        return keepTemporary ("cannot write " + given + ": " + reasonFor (errno));

    int descriptor = target;
    const bool written = copyAll (temporaryDescriptor, descriptor) && ::fsync (descriptor) == 0;
    const int error = errno;

    if (closeDescriptor (descriptor) != 0 || ! written)
        return keepTemporary ("cannot write " + given + ": " + reasonFor (written ? errno : error));

    ::unlink (temporary.toRawUTF8());
    temporary = {};
    setPending ({});
    return juce::Result::ok();
}

juce::Result OutputFile::keepTemporary (const juce::String& why)
{
    const auto kept = temporary;
    temporary = {};
    setPending ({});
    return juce::Result::fail (why + "; the complete render is in " + kept);
}
