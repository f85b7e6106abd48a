#include "tools/host/Folders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::folders
{

int openFolder (const std::string& folder, std::string& error)
{
    // Each folder on the way, the last one included; one already there is fine.
    for (auto end = folder.find ('/', 1);; end = folder.find ('/', end + 1))
    {
        if (::mkdir (folder.substr (0, end).c_str(), 0777) != 0 && errno != EEXIST)
        {
            error = std::strerror (errno);
            return -1;
        }

        if (end == std::string::npos)
            break;
    }

    const int descriptor = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (descriptor < 0)
    {
        const auto reason = errno;
        struct stat info {};
        error = reason == ENOTDIR && ::stat (folder.c_str(), &info) == 0 && ! S_ISDIR (info.st_mode)
                  ? "a file of that name exists"
                  : std::strerror (reason);
    }

    return descriptor;
}

std::string writeFile (int folder, const std::string& name, const void* data, size_t size)
{
    std::string temporary;
    int descriptor = -1;

    // O_EXCL: never into a file already there (another run's). The mode is
    // masked as for any new file in the folder (umask, default ACL).
    for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt)
    {
        temporary = ".morvane_" + std::to_string (::getpid()) + "_" + std::to_string (attempt) + ".tmp";
        descriptor = ::openat (folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor < 0 && errno != EEXIST)
            break;
    }

    if (descriptor < 0)
        return std::strerror (errno);

    int error = 0;

    for (auto* at = static_cast<const char*> (data), *end = at + size; at < end && error == 0;)
    {
        if (const auto written = ::write (descriptor, at, (size_t) (end - at)); written >= 0)
            at += written;
        else if (errno != EINTR)
            error = errno;
    }

    // Some file systems (NFS) report a failed write only here.
    if (::close (descriptor) != 0 && errno != EINTR && error == 0)
        error = errno;

    if (error == 0 && ::renameat (folder, temporary.c_str(), folder, name.c_str()) != 0)
        error = errno;

    if (error == 0)
        return {};

    ::unlinkat (folder, temporary.c_str(), 0);
    return std::strerror (error);
}

std::string pathIn (const std::string& folder, const std::string& name)
{
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void leaveWorkingFolder()
{
    // "/" can always be read as text; should it fail, JUCE gets the folder as before.
    [[maybe_unused]] const auto moved = ::chdir ("/");
}

} // namespace morvane::folders
