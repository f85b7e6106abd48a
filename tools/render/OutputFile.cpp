#include "tools/render/OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String reasonFor (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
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

    bool isSameFileAsStandardOutput (const struct stat& info)
    {
        struct stat standard {};
        return ::fstat (STDOUT_FILENO, &standard) == 0 && standard.st_dev == info.st_dev && standard.st_ino == info.st_ino;
    }

    int closeDescriptor (int& descriptor)
    {
        const int result = descriptor >= 0 ? ::close (descriptor) : 0;
        descriptor = -1;
        return result;
    }
}

//==============================================================================
OutputFile::Kind OutputFile::kindOf (const juce::File& path)
{
    struct stat info {};

    if (::stat (path.getFullPathName().toRawUTF8(), &info) != 0)
        return Kind::file; // a new file; an unreachable one fails when opened

    if (S_ISDIR (info.st_mode))
        return Kind::folder;

    // Standard output (/dev/stdout) is written in place even when the caller
    // sent it to a file: that file is theirs, open, and must not be swapped.
    if (isSameFileAsStandardOutput (info))
        return Kind::stream;

    return S_ISREG (info.st_mode) ? Kind::file : Kind::stream;
}

OutputFile::~OutputFile()
{
    closeDescriptor (temporaryDescriptor);
    closeDescriptor (streamDescriptor);
}

juce::Result OutputFile::fail (const juce::String& what, int error)
{
    return juce::Result::fail ("cannot " + what + ": " + reasonFor (error));
}

juce::Result OutputFile::open (const juce::File& path)
{
    target = path;
    kind = kindOf (path);

    if (kind == Kind::folder)
        return juce::Result::fail (path.getFullPathName() + " is a folder");

    if (kind == Kind::stream)
    {
        // Blocks until a reader opens a pipe, as any program writing to one does.
        streamDescriptor = ::open (path.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);

        if (streamDescriptor < 0)
            return fail ("write " + path.getFullPathName(), errno);

        struct stat opened {};
        standardOutput = ::fstat (streamDescriptor, &opened) == 0 && isSameFileAsStandardOutput (opened);

        temporary.emplace (".wav");
    }
    else
    {
        // A link is written through: the file it names is the one replaced.
        if (path.isSymbolicLink())
        {
            if (auto* resolved = ::realpath (path.getFullPathName().toRawUTF8(), nullptr))
            {
                target = juce::File (juce::String::fromUTF8 (resolved));
                std::free (resolved);
            }
        }

        if (const auto created = target.getParentDirectory().createDirectory(); created.failed())
            return juce::Result::fail ("cannot create the folder " + target.getParentDirectory().getFullPathName()
                                       + ": " + created.getErrorMessage());

        temporary.emplace (target, juce::TemporaryFile::useHiddenFile);
    }

    const auto temporaryPath = temporary->getFile().getFullPathName();
    temporaryDescriptor = ::open (temporaryPath.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (temporaryDescriptor < 0)
        return fail ("write " + (kind == Kind::file ? target.getFullPathName() : temporaryPath), errno);

    return juce::Result::ok();
}

juce::String OutputFile::getWriteError() const
{
    const auto name = kind == Kind::file ? target.getFullPathName()
                                         : "the temporary file " + temporary->getFile().getFullPathName();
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

    if (kind == Kind::file)
    {
        // A file that is replaced keeps its permissions.
        struct stat old {};

        if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0)
            ::fchmod (temporaryDescriptor, old.st_mode & 07777);

        // On the disk before it replaces the old file, or a crash could leave neither.
        if (::fsync (temporaryDescriptor) != 0 || closeDescriptor (temporaryDescriptor) != 0)
            return fail ("write " + target.getFullPathName(), errno);

        if (::rename (temporary->getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return fail ("replace " + target.getFullPathName(), errno);

        return juce::Result::ok();
    }

    if (::lseek (temporaryDescriptor, 0, SEEK_SET) != 0)
        return fail ("read back " + temporary->getFile().getFullPathName(), errno);

    std::vector<char> buffer ((size_t) 1 << 16);

    for (;;)
    {
        const auto got = ::read (temporaryDescriptor, buffer.data(), buffer.size());

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return fail ("read back " + temporary->getFile().getFullPathName(), errno);

        if (got == 0)
            break;

        if (! writeAll (streamDescriptor, buffer.data(), (size_t) got))
            return fail ("write " + target.getFullPathName(), errno);
    }

    if (closeDescriptor (streamDescriptor) != 0)
        return fail ("write " + target.getFullPathName(), errno);

    return juce::Result::ok();
}
