/*
 * Counts the heap allocations and releases of any thread that has an Armed object pointing the
 * thread-local armedTally at a HeapTally. In sanitizer builds the sanitizer calls hooks installed
 * by initialise; otherwise this file replaces malloc, its relatives and every form of operator new
 * and delete, noting each call before forwarding to glibc's internal allocator. noteAllocation
 * keeps the size and a backtrace for the first maxRecorded allocations and only counts the rest.
 * initialise must run before any counting, so that the first backtrace does not load code while
 * inside an allocation.
 */
#include "tools/validate/AllocationWatch.h"

#include "tools/validate/SymbolTable.h"

#include <cerrno>
#include <cstdlib>
#include <execinfo.h>
#include <new>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define MORVANE_SANITIZER_ALLOCATOR 1
#else
 #define MORVANE_SANITIZER_ALLOCATOR 0
#endif

namespace morvane::validate
{

namespace
{
    // Plain pointers and flags in this executable's own thread-local storage:
    // reading them needs no allocation, so the allocation functions may.
    thread_local HeapTally* armedTally = nullptr;
    // Set while backtrace runs, so that any allocations backtrace makes are neither counted nor
    // recorded, and cannot recurse into another walk.
    thread_local bool insideHook = false;

    void noteAllocation (size_t size) noexcept
    {
        auto* tally = armedTally;

        if (tally == nullptr || insideHook)
            return;

        insideHook = true;

        // Past maxRecorded, calls are counted but not recorded, so allocations can exceed what
        // sizes holds; numRecorded gives the number actually stored.
        if (tally->allocations < HeapTally::maxRecorded)
        {
            const auto index = (size_t) tally->allocations;
            tally->sizes[index] = size;
            tally->numFrames[index] = backtrace (tally->frames[index].data(), HeapTally::maxFrames);
        }

        ++tally->allocations;
        insideHook = false;
    }

    void noteRelease (const volatile void* p) noexcept
    {
        // Freeing a null pointer does nothing, so it is not counted as a release; frees made
        // during a hook's own backtrace are skipped as well.
        if (auto* tally = armedTally; tally != nullptr && p != nullptr && ! insideHook)
            ++tally->releases;
    }
}

} // namespace morvane::validate

//==============================================================================
#if MORVANE_SANITIZER_ALLOCATOR

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                         void (*) (const volatile void*));

namespace morvane::validate
{
    static void sanitizerMallocHook (const volatile void*, size_t size) { noteAllocation (size); }
    static void sanitizerFreeHook (const volatile void* p)              { noteRelease (p); }

    static void installHooks()
    {
        // A zero result means the hooks were refused; aborting stops the run from reporting zero
        // allocations it never saw.
        if (__sanitizer_install_malloc_and_free_hooks (sanitizerMallocHook, sanitizerFreeHook) == 0)
        {
            std::fprintf (stderr, "morvane_validate: the sanitizer refused the allocation hooks\n");
            std::abort();
        }
    }

    const char* AllocationWatch::method() { return "sanitizer allocator hooks"; }
}

#else

// glibc's own allocator under its internal names: the replacements forward to it.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);

    void* malloc (size_t size) noexcept
    {
        morvane::validate::noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        // A calloc is counted as one allocation of count times size bytes.
        morvane::validate::noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size) noexcept
    {
        // realloc is counted as one allocation of the new size, whether or not p is null.
        morvane::validate::noteAllocation (size);
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size) noexcept
    {
        morvane::validate::noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    // aligned_alloc goes through memalign above, so it is counted once, there.
    void* aligned_alloc (size_t alignment, size_t size) noexcept { return memalign (alignment, size); }

    void* valloc (size_t size) noexcept
    {
        morvane::validate::noteAllocation (size);
        return __libc_valloc (size);
    }

    void* pvalloc (size_t size) noexcept
    {
        morvane::validate::noteAllocation (size);
        return __libc_pvalloc (size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        // Alignments that are not a power of two, or are smaller than a pointer, get EINVAL before
        // anything is allocated or counted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = memalign (alignment, size);

        // On success *result is set; on ENOMEM it is left untouched.
        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    void free (void* p) noexcept
    {
        morvane::validate::noteRelease (p);
        __libc_free (p);
    }
}

// operator new reaches malloc above; replaced here as well so that it does so
// whichever C++ runtime the plug-in was built against.
void* operator new (std::size_t size)
{
    // A zero-byte request asks for one byte, so that each new returns its own non-null pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                          { return operator new (size); }
// The nothrow forms return null on failure instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }

// Aligned forms go to memalign, so they are counted there, just as plain forms are counted in
// malloc.
void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return memalign ((size_t) alignment, size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return memalign ((size_t) alignment, size == 0 ? 1 : size);
}

// Every delete form ends in free, which counts the release; size and alignment are ignored because
// glibc's free needs neither.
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

namespace morvane::validate
{
    // In a plain build the replacements above are in force from load time, so there is nothing to
    // install.
    static void installHooks() {}

    const char* AllocationWatch::method() { return "replaced allocation functions"; }
}

#endif

//==============================================================================
namespace morvane::validate
{

void AllocationWatch::initialise()
{
    installHooks();

    // The first walk loads the unwinder, which allocates: do it now.
    void* frames[4];
    // Four frames are enough; only the walk itself matters, and its result is thrown away.
    [[maybe_unused]] const auto n = backtrace (frames, 4);
}

// The previous pointer is kept so that a nested Armed hands the thread back to the outer tally
// when it is destroyed.
AllocationWatch::Armed::Armed (HeapTally& tally) noexcept
    : previous (armedTally)
{
    armedTally = &tally;
}

AllocationWatch::Armed::~Armed()
{
    armedTally = previous;
}

juce::String HeapTally::describe (int index) const
{
    // An index beyond the recorded allocations gives an empty string.
    if (! juce::isPositiveAndBelow (index, numRecorded()))
        return {};

    juce::String text;

    // Frame 0 is the hook itself.
    for (int f = 1; f < numFrames[(size_t) index]; ++f)
        text << "      " << SymbolTable::nameOf (frames[(size_t) index][(size_t) f]) << "\n";

    return text;
}

} // namespace morvane::validate
