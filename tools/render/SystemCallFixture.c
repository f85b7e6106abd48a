/* A test fixture, preloaded into morvane_render by its tests (LD_PRELOAD),
   for what no test can make happen at a known moment otherwise:
   - another user who swaps a file for a link just as the tool opens its
     output to write it in place: on the first open for writing of a .wav file
     other than the tool's own hidden one, $MORVANE_SWAP_PATH is replaced by a
     link to $MORVANE_SWAP_TARGET, then the open goes ahead;
   - a disk that fails to sync a folder: with $MORVANE_FOLDER_SYNC_ERROR set to
     an error number, fsync of a folder fails with it. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static void swapBefore (const char* path, int flags)
{
    static int swapped = 0;
    const char* swapPath = getenv ("MORVANE_SWAP_PATH");
    const char* target = getenv ("MORVANE_SWAP_TARGET");
    const char* name = strrchr (path, '/') != NULL ? strrchr (path, '/') + 1 : path;
    const size_t length = strlen (name);

    if (swapped || swapPath == NULL || target == NULL || (flags & O_ACCMODE) == O_RDONLY
        || length < 4 || strcmp (name + length - 4, ".wav") != 0 || strncmp (name, ".morvane_render_", 16) == 0)
        return;

    swapped = 1;
    unlink (swapPath);
    symlink (target, swapPath);
}

static mode_t modeOf (int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (arguments, int) : 0;
}

int openat (int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const mode_t mode = modeOf (flags, arguments);
    va_end (arguments);
    swapBefore (path, flags);
    return (int) syscall (SYS_openat, folder, path, flags, mode);
}

int open (const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const mode_t mode = modeOf (flags, arguments);
    va_end (arguments);
    return openat (AT_FDCWD, path, flags, mode);
}

int openat64 (int folder, const char* path, int flags, ...) __attribute__ ((alias ("openat")));
int open64 (const char* path, int flags, ...) __attribute__ ((alias ("open")));

int fsync (int descriptor)
{
    const char* error = getenv ("MORVANE_FOLDER_SYNC_ERROR");
    struct stat info;

    if (error != NULL && fstat (descriptor, &info) == 0 && S_ISDIR (info.st_mode))
    {
        errno = atoi (error);
        return -1;
    }

    return (int) syscall (SYS_fsync, descriptor);
}
