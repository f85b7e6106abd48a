/*
 * Counts the heap allocations and releases of each armed thread into a HeapTally. In a sanitizer
 * build the sanitizer's malloc and free hooks call noteAllocation and noteRelease. Otherwise
 * malloc, its relatives and every form of operator new and delete are replaced here, and they
 * forward to glibc's internal allocator after noting the call. The notes go to the tally that an
 * Armed object has stored in a thread-local pointer, and do nothing where none is armed.
 * initialise installs the hooks and warms up the stack walker once, before any arming.
 */
#include "tools/allocation_watch/AllocationWatch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <new>

#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  // Clang reports sanitizers through __has_feature. GCC defines __SANITIZE_ADDRESS__ or
  // __SANITIZE_THREAD__, which are checked below when this did not decide.
  #define MORVANE_SANITIZER_ALLOCATOR 1
 #endif
#endif

#ifndef MORVANE_SANITIZER_ALLOCATOR
 #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
  #define MORVANE_SANITIZER_ALLOCATOR 1
 #else
  #define MORVANE_SANITIZER_ALLOCATOR 0
 #endif
#endif

namespace morvane
{

namespace
{
    // Plain pointers and flags in the program's own thread-local storage:
    // reading them needs no allocation, so the allocation functions may.
    thread_local HeapTally* armedTally = nullptr;
    // Set while a note is being taken, so an allocation made by backtrace itself, re-entering
    // malloc, is neither counted nor recorded.
    thread_local bool insideHook = false;

    void noteAllocation (std::size_t size) noexcept
    {
        auto* tally = armedTally;

        if (tally == nullptr || insideHook)
            return;

        insideHook = true;

        // Only the first maxRecorded allocations keep a size and stack. The counts, largest and
        // large-allocation tally keep going past them, so allocations may exceed numRecorded.
        if (tally->allocations < HeapTally::maxRecorded)
        {
            const auto index = (std::size_t) tally->allocations;
            tally->sizes[index] = size;
            // With recordStacks off no walk happens, and the entry records zero frames.
            tally->numFrames[index] = tally->recordStacks ? backtrace (tally->frames[index].data(), HeapTally::maxFrames) : 0;
        }

        ++tally->allocations;
        tally->largest = std::max (tally->largest, size);

        if (size >= tally->largeFrom)
            ++tally->largeAllocations;

        insideHook = false;
    }

    void noteRelease (const volatile void* p) noexcept
    {
        // Freeing null is not counted as a release, so releases can be set against allocations.
        if (auto* tally = armedTally; tally != nullptr && p != nullptr && ! insideHook)
            ++tally->releases;
    }
}

} // namespace morvane

//==============================================================================
#if MORVANE_SANITIZER_ALLOCATOR

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                         void (*) (const volatile void*));

namespace morvane
{
    static void sanitizerMallocHook (const volatile void*, std::size_t size) { noteAllocation (size); }
    static void sanitizerFreeHook (const volatile void* p)                   { noteRelease (p); }

    static void installHooks()
    {
        // A zero return means the hooks were not installed and nothing would be counted, so the
        // program stops rather than report empty tallies.
        if (__sanitizer_install_malloc_and_free_hooks (sanitizerMallocHook, sanitizerFreeHook) == 0)
        {
            std::fprintf (stderr, "AllocationWatch: the sanitizer refused the allocation hooks\n");
            std::abort();
        }
    }

    const char* AllocationWatch::method() { return "sanitizer allocator hooks"; }
}

#else

// glibc's own allocator under its internal names: the replacements forward to it.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
    void __libc_free (void*);

    // The call is noted before forwarding, so the tally sees the requested size even when the
    // allocation then fails.
    void* malloc (std::size_t size) noexcept
    {
        morvane::noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        // calloc is noted once, with the product of count and size.
        morvane::noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        // A realloc counts as one allocation of its new size.
        morvane::noteAllocation (size);
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        morvane::noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    // Goes through memalign above, so it is noted once.
    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept { return memalign (alignment, size); }

    void* valloc (std::size_t size) noexcept
    {
        morvane::noteAllocation (size);
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size) noexcept
    {
        morvane::noteAllocation (size);
        return __libc_pvalloc (size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // The alignment must be a power of two of at least a pointer's size. 24 gives 24 & 23 = 16
        // and is refused; 32 gives 0 and is accepted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    void free (void* p) noexcept
    {
        morvane::noteRelease (p);
        __libc_free (p);
    }
}

// operator new reaches malloc above; replaced here as well so that it does so
// whichever C++ runtime a loaded plug-in was built against.
void* operator new (std::size_t size)
{
    // A zero size is raised to one, so each call asks for a real block of its own.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                                 { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return memalign ((std::size_t) alignment, size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return memalign ((std::size_t) alignment, size == 0 ? 1 : size);
}

// Every delete form ends in free and so reaches noteRelease, whatever size or alignment it
// carries.
void operator delete (void* p) noexcept                                  { std::free (p); }
void operator delete[] (void* p) noexcept                                { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                     { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept              { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept           { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept         { std::free (p); }

namespace morvane
{
    // The replaced functions need no installing, so this does nothing here.
    static void installHooks() {}

    const char* AllocationWatch::method() { return "replaced allocation functions"; }
}

#endif

//==============================================================================
namespace morvane
{

void AllocationWatch::initialise()
{
    // A function-local static runs its initialiser once, so later calls of initialise do nothing.
    [[maybe_unused]] static const bool initialised = []
    {
        installHooks();

        // The first walk loads the unwinder, which allocates: do it now.
        void* frames[4];
        [[maybe_unused]] const auto n = backtrace (frames, 4);
        return true;
    }();
}

bool AllocationWatch::sanitizerOwnsMemory() noexcept
{
    return MORVANE_SANITIZER_ALLOCATOR != 0;
}

// The outer tally is remembered so that nested arming on one thread returns to it when the inner
// Armed ends.
AllocationWatch::Armed::Armed (HeapTally& tally) noexcept
    : previous (armedTally)
{
    armedTally = &tally;
}

AllocationWatch::Armed::~Armed()
{
    armedTally = previous;
}

} // namespace morvane
