#include "tools/render/OutputFile.h"
#include "tools/host/CommandLine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

//==============================================================================
/** A name in a folder held open: where the system resolved the folder once. */
struct OutputFile::Place
{
    int folder = -1;   // opened with O_PATH: searching it is all that is needed
    std::string name;  // in that folder
    std::string shown; // the whole path, as messages name it

    Place() = default;
    Place (const Place& other)
        : folder (other.folder >= 0 ? ::fcntl (other.folder, F_DUPFD_CLOEXEC, 0) : -1), name (other.name), shown (other.shown) {}
    Place& operator= (const Place&) = delete;
    ~Place() { if (folder >= 0) ::close (folder); }

    std::string folderShown() const
    {
        auto text = shown.substr (0, shown.size() - name.size());

        if (text.size() > 1 && text.back() == '/')
            text.pop_back();

        return text.empty() ? std::string (".") : text;
    }

    void rename (const std::string& newName)
    {
        const auto folderText = folderShown();
        shown = (folderText == "/" ? folderText : folderText + "/") + newName;
        name = newName;
    }
};

namespace
{
    using PlacePtr = std::unique_ptr<OutputFile::Place>;

    std::string failWith (const std::string& what, int error)
    {
        return "cannot " + what + ": " + std::strerror (error);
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
        DescriptorStream (int descriptorToUse, std::string& errorToSet)
            : descriptor (descriptorToUse), error (errorToSet) {}

        bool write (const void* data, size_t numBytes) override
        {
            if (! error.empty())
                return false;

            if (! writeAll (descriptor, data, numBytes))
            {
                error = std::strerror (errno);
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
        std::string& error;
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

    //==============================================================================
    /** Why the folder of a file cannot be opened, naming what to mend: the
        nearest folder above that is a file, or the folder that is missing. */
    std::string whyNoFolder (int base, const std::string& folder, const std::string& folderShown,
                             const std::string& fileShown, int error)
    {
        if (error != ENOENT && error != ENOTDIR)
            return failWith ("write " + fileShown, error);

        for (auto end = folder.find ('/', 1);; end = folder.find ('/', end + 1))
        {
            const auto above = folder.substr (0, end);
            struct stat info {};

            if (::fstatat (base, above.c_str(), &info, 0) != 0)
                break;

            if (! S_ISDIR (info.st_mode))
                return "cannot write " + fileShown + ": " + folderShown.substr (0, folderShown.size() - (folder.size() - above.size()))
                     + " is a file, not a folder";

            if (end == std::string::npos)
                break;
        }

        return "cannot write " + fileShown + ": the folder " + folderShown + " does not exist";
    }

    /** The folder of `path` opened, relative to `base` when the path is
        relative, and the name in it; nothing, with the reason in `error`,
        when that folder cannot be opened. */
    PlacePtr locate (int base, const std::string& path, const std::string& shown, std::string& error)
    {
        const auto slash = path.rfind ('/');
        const auto folder = slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);

        auto place = std::make_unique<OutputFile::Place>();
        place->name = path.substr (slash + 1);
        place->shown = shown;
        place->folder = ::openat (base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);

        if (place->folder < 0)
        {
            error = whyNoFolder (base, folder, place->folderShown(), shown, errno);
            return nullptr;
        }

        return place;
    }

    //==============================================================================
    // The temporary file, for a signal handler to remove: its folder and name
    // are set before the file is created, and given up once it is renamed or
    // removed. The name is short and fixed in length, the folder held open.
    int pendingFolder = -1;
    char pendingName[64];
    std::atomic<bool> havePending { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

    void removePendingAndStop (int signalNumber)
    {
        if (havePending.load (std::memory_order_acquire))
            ::unlinkat (pendingFolder, pendingName, 0);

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

    void setPending (const OutputFile::Place* place)
    {
        havePending.store (false, std::memory_order_release);

        if (place != nullptr)
        {
            pendingFolder = place->folder;
            std::snprintf (pendingName, sizeof (pendingName), "%s", place->name.c_str());
            havePending.store (true, std::memory_order_release);
        }
    }

    /** A new file of a name no other has, in the place's folder, created with
        mode as open() takes it and named in the place; its descriptor, or -1
        with errno set. */
    int createUniqueFile (OutputFile::Place& place, mode_t mode)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            // Short and fixed, whatever the output is called: any name the
            // folder takes leaves room for it.
            char name[32];
            std::snprintf (name, sizeof (name), ".morvane_render_%08x.wav", (unsigned int) juce::Random::getSystemRandom().nextInt());
            place.rename (name);
            setPending (&place);
            const int descriptor = ::openat (place.folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);

            if (descriptor >= 0)
                return descriptor;

            if (errno != EEXIST)
                break;
        }

        const auto error = errno;
        setPending (nullptr);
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
    /** Walks the links the place names, as the system does when it opens it,
        and applies the system's rule for them (fs.protected_symlinks, which
        may be switched off): a link in a sticky folder anyone can write to,
        such as /tmp, is followed only for the link's owner or when the link
        belongs to the folder's owner, so that no one can plant a link there
        that leads another user's writes elsewhere. Each link is read once,
        and the folder it leads to opened: `at` ends where they lead, `end`
        holds what is there (nothing when nothing is). An error says why a
        link is not followed, or that the folder it leads to is missing. */
    std::string walkLinks (PlacePtr& at, const std::string& shownGiven, int& hops, std::optional<struct stat>& end)
    {
        // Past the system's own limit it refuses, and says so when asked to open.
        for (hops = 0;; ++hops)
        {
            struct stat link {};

            if (::fstatat (at->folder, at->name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
            {
                end.reset();
                return {};
            }

            end = link;

            if (! S_ISLNK (link.st_mode) || hops == 40)
                return {};

            struct stat parent {};
            constexpr mode_t openToAll = S_ISVTX | S_IWOTH;

            if (::fstat (at->folder, &parent) == 0 && (parent.st_mode & openToAll) == openToAll
                && link.st_uid != ::geteuid() && link.st_uid != parent.st_uid)
                return "cannot write " + shownGiven + ": " + (hops == 0 ? std::string ("it") : at->shown) + " is a link in "
                     + at->folderShown() + ", a sticky folder anyone can write to, and belongs neither to you "
                       "nor to the folder's owner; such a link is not followed";

            char linked[PATH_MAX];
            const auto length = ::readlinkat (at->folder, at->name.c_str(), linked, sizeof (linked));

            if (length <= 0 || length == (ssize_t) sizeof (linked))
                return {};

            const std::string next (linked, (size_t) length);
            const auto folderText = at->folderShown();
            std::string error;
            auto nextPlace = locate (at->folder, next, next.front() == '/' ? next : (folderText == "/" ? "" : folderText) + "/" + next, error);

            if (nextPlace == nullptr)
                return error;

            at = std::move (nextPlace);
        }
    }

    //==============================================================================
    /** The names of a file's extended attributes, from llistxattr or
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
        const auto wanted = attributeNames ([&] (char* names, size_t size) { return ::llistxattr (from, names, size); });
        const auto present = attributeNames ([&] (char* names, size_t size) { return ::flistxattr (to, names, size); });

        if (! wanted.has_value() || ! present.has_value())
            return false;

        // Some the new file got from its folder (a default ACL) the old one lacks.
        for (const auto& name : *present)
            if (std::find (wanted->begin(), wanted->end(), name) == wanted->end() && ::fremovexattr (to, name.c_str()) != 0)
                return false;

        for (const auto& name : *wanted)
        {
            const auto size = ::lgetxattr (from, name.c_str(), nullptr, 0);

            if (size < 0)
                return false;

            std::vector<char> value ((size_t) size + 1);
            const auto got = ::lgetxattr (from, name.c_str(), value.data(), (size_t) size);

            if (got < 0 || ::fsetxattr (to, name.c_str(), value.data(), (size_t) got, 0) != 0)
                return false;
        }

        return true;
    }
}

//==============================================================================
OutputFile::OutputFile() = default;

OutputFile::~OutputFile()
{
    closeDescriptor (temporaryDescriptor);
    closeDescriptor (streamDescriptor);

    if (temporary != nullptr && ! stream)
    {
        ::unlinkat (temporary->folder, temporary->name.c_str(), 0);
        setPending (nullptr);
    }
}

std::string OutputFile::check (const std::string& path)
{
    shown = morvane::host::pathForMessages (path);

    if (const auto name = std::string_view (path).substr (path.rfind ('/') + 1); name.empty() || name == "." || name == "..")
        return shown + " names a folder, not a file";

    std::string error;

    if ((given = locate (AT_FDCWD, path, shown, error)) == nullptr)
        return error;

    struct stat info {};
    const bool exists = ::fstatat (given->folder, given->name.c_str(), &info, 0) == 0;
    const int lookupError = errno;

    if (exists && ! S_ISCHR (info.st_mode))
    {
        haveIdentity = true;
        identityDevice = info.st_dev;
        identityInode = info.st_ino;
    }

    landing = std::make_unique<Place> (*given);
    int hops = 0;
    std::optional<struct stat> end;

    if (auto refused = walkLinks (landing, shown, hops, end); ! refused.empty())
        return refused;

    // Standard output or error, named as such (/dev/stdout, /dev/fd/2: links
    // to the file they are open on), is written through the descriptor this
    // program was given, not opened again by name: that would start at the
    // file's beginning, not where its position is (or at its end, for a file
    // opened to append). A file named by its own name is that file, whatever
    // else is open on it.
    if (exists && hops > 0)
    {
        for (const int descriptor : { STDOUT_FILENO, STDERR_FILENO })
        {
            if (isSameFileAs (descriptor, info))
            {
                stream = true;
                givenDescriptor = descriptor;
                return holdTemporaryFolder();
            }
        }
    }

    if (! exists)
    {
        if (lookupError != ENOENT && lookupError != ENOTDIR)
            return failWith ("write " + shown, lookupError);

        // Through a link to nothing yet, the system creates the file where the link leads.
        return checkFolder (*landing);
    }

    if (S_ISDIR (info.st_mode))
        return shown + " is a folder, not a file name";

    if (S_ISSOCK (info.st_mode))
        return "cannot write " + shown + ": it is a socket, which this tool writes to only as its standard output or error";

    stream = ! S_ISREG (info.st_mode);
    replacing = ! stream;

    if (::faccessat (given->folder, given->name.c_str(), W_OK, 0) != 0)
    {
        // As the shell and cp do, a file without write permission is not replaced.
        if (errno == EACCES && ! stream)
            return shown + " is write-protected";

        return failWith ("write " + shown, errno);
    }

    return stream ? holdTemporaryFolder() : checkFolder (*landing);
}

std::string OutputFile::holdTemporaryFolder()
{
    // An empty $TMPDIR is taken as unset, as mktemp takes it.
    const auto* folder = std::getenv ("TMPDIR");
    const std::string folderName = folder != nullptr && *folder != '\0' ? folder : "/tmp";

    temporary = std::make_unique<Place>();
    temporary->folder = ::openat (AT_FDCWD, folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    temporary->shown = folderName + "/";

    return temporary->folder < 0 ? failWith ("create a temporary file in " + folderName, errno) : std::string();
}

std::string OutputFile::checkFolder (const Place& place) const
{
    struct stat info {};

    // Removed while this program was in it: the system creates nothing there.
    if (::fstat (place.folder, &info) == 0 && info.st_nlink == 0)
        return failWith ("write " + place.shown, ENOENT);

    if (::faccessat (place.folder, ".", W_OK | X_OK, 0) == 0)
        return {};

    const auto reason = " does not allow new files (" + std::string (std::strerror (errno)) + ")";

    if (::faccessat (place.folder, place.name.c_str(), F_OK, 0) == 0)
        return "cannot replace " + place.shown + ": a render goes to a temporary file in its folder first, and "
             + place.folderShown() + reason;

    return "cannot create " + place.shown + ": the folder " + place.folderShown() + reason;
}

bool OutputFile::namesWavFile() const
{
    const auto endsInWav = [] (const std::string& name)
    {
        return name.size() >= 4 && ::strncasecmp (name.c_str() + name.size() - 4, ".wav", 4) == 0;
    };

    return (given != nullptr && endsInWav (given->name)) || (landing != nullptr && endsInWav (landing->name));
}

bool OutputFile::wouldMixWith (int descriptor) const
{
    if (descriptor == givenDescriptor)
        return true;

    struct stat info {};
    return haveIdentity && ::fstat (descriptor, &info) == 0 && info.st_dev == identityDevice && info.st_ino == identityInode;
}

std::string OutputFile::open()
{
    removePendingOnSignals();

    if (givenDescriptor >= 0)
    {
        streamDescriptor = ::fcntl (givenDescriptor, F_DUPFD_CLOEXEC, 0);

        if (streamDescriptor < 0)
            return failWith ("write " + shown, errno);
    }
    else if (stream)
    {
        // By name, so the system decides what it leads to (/dev/fd/N, a link).
        // Blocks until a reader opens a pipe, as any program writing to one does.
        streamDescriptor = ::openat (given->folder, given->name.c_str(), O_WRONLY | O_CLOEXEC);

        if (streamDescriptor < 0)
            return failWith ("write " + shown, errno);
    }

    if (stream)
    {
        // Only this program needs it: nameless at once, nothing can leave it behind.
        temporaryDescriptor = createUniqueFile (*temporary, 0600);

        if (temporaryDescriptor < 0)
            return failWith ("create a temporary file in " + temporary->folderShown(), errno);

        ::unlinkat (temporary->folder, temporary->name.c_str(), 0);
        setPending (nullptr);
        return {};
    }

    // A new output is made as the system makes any new file there (the umask or
    // the folder's default ACL decides). One that replaces a file stays private
    // until it is given that file's owner, mode and attributes: the old one may be private.
    temporary = std::make_unique<Place> (*landing);
    temporaryDescriptor = createUniqueFile (*temporary, replacing ? 0600 : 0666);

    if (temporaryDescriptor < 0)
    {
        const auto error = errno;
        temporary.reset();
        return failWith ("write " + shown, error);
    }

    return {};
}

std::string OutputFile::getWriteError() const
{
    const auto name = stream ? "the temporary file for " + shown : shown;
    return "cannot write " + name + ": " + (writeError.empty() ? std::string ("unknown error") : writeError);
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    return std::make_unique<DescriptorStream> (temporaryDescriptor, writeError);
}

std::string OutputFile::commit()
{
    if (! writeError.empty())
        return getWriteError();

    if (stream)
    {
        if (! copyAll (temporaryDescriptor, streamDescriptor))
            return failWith ("write " + shown, errno);

        if (closeDescriptor (streamDescriptor) != 0)
            return failWith ("write " + shown, errno);

        return {};
    }

    // On the disk before anything of the old file goes, or a crash could leave neither.
    if (::fsync (temporaryDescriptor) != 0)
        return failWith ("write " + shown, errno);

    struct stat old {};

    // Gone meanwhile, a replaced file is made afresh by the system, in place.
    if (::fstatat (given->folder, given->name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0)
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

    // There is no *at call for attributes: the held folder is reached through /proc.
    const auto oldFile = "/proc/self/fd/" + std::to_string (given->folder) + "/" + given->name;
    return copyAttributes (oldFile.c_str(), temporaryDescriptor) && ::fchmod (temporaryDescriptor, old.st_mode & 07777) == 0;
}

std::string OutputFile::replace()
{
    if (closeDescriptor (temporaryDescriptor) != 0)
        return failWith ("write " + shown, errno);

    if (::renameat (temporary->folder, temporary->name.c_str(), given->folder, given->name.c_str()) != 0)
        return failWith ("replace " + shown, errno);

    setPending (nullptr);
    temporary.reset();

    // The new name on the disk too. A folder one may write to but not read (a
    // drop folder) cannot be opened for it, and some file systems do not sync
    // folders: the render is the output all the same. Any other error is the disk's.
    const int folder = ::openat (given->folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folder < 0)
        return {};

    const bool synced = ::fsync (folder) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
    const auto error = errno;
    ::close (folder);

    return synced ? std::string() : "the render is in place as " + shown + ", but the disk reported an error while recording its name: "
                                        + std::strerror (error);
}

std::string OutputFile::writeInPlace()
{
    // The links as they are now; each is read once and its folder held.
    auto end = std::make_unique<Place> (*given);
    int hops = 0;
    std::optional<struct stat> found;

    if (const auto refused = walkLinks (end, shown, hops, found); ! refused.empty())
        return keepTemporary (refused);

    const SignalsHeld held;

    // The file the walk found, or a new one where it found none, and nothing
    // put there since: a link is not followed at this last step.
    const bool existed = found.has_value();
    int target = ::openat (end->folder, end->name.c_str(),
                           O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL), 0666);
    const auto replacedMeanwhile = "cannot write " + shown + ": " + (hops == 0 ? std::string ("it") : end->shown)
                                 + " was replaced after it was checked, and is not written through";

    if (target < 0)
    {
        const bool replaced = errno == EEXIST || (errno == ELOOP && existed && ! S_ISLNK (found->st_mode));
        return keepTemporary (replaced ? replacedMeanwhile : failWith ("write " + shown, errno));
    }

    if (existed && ! isSameFileAs (target, *found))
    {
        ::close (target);
        return keepTemporary (replacedMeanwhile);
    }

    const bool written = (! existed || ! S_ISREG (found->st_mode) || ::ftruncate (target, 0) == 0)
                      && copyAll (temporaryDescriptor, target) && ::fsync (target) == 0;
    const int error = errno;

    if (closeDescriptor (target) != 0 || ! written)
        return keepTemporary (failWith ("write " + shown, written ? errno : error));

    ::unlinkat (temporary->folder, temporary->name.c_str(), 0);
    setPending (nullptr);
    temporary.reset();
    return {};
}

std::string OutputFile::keepTemporary (const std::string& why)
{
    const auto kept = temporary->shown;
    setPending (nullptr);
    temporary.reset();
    return why + "; the complete render is in " + kept;
}
