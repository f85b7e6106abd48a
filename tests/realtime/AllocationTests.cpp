// Counts every heap allocation and release made on the audio thread while the
// processor plays: the global allocation functions of this one executable are
// replaced by counting ones that forward to the C library's allocator.

#include "processor/MorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <random>

//==============================================================================
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    // Only the armed thread counts: the framework's own threads may allocate.
    thread_local bool armed = false;
    thread_local long allocations = 0;
    thread_local long releases = 0;

    void noteAllocation() noexcept
    {
        if (armed)
            ++allocations;
    }

    void noteRelease (void* p) noexcept
    {
        if (armed && p != nullptr)
            ++releases;
    }

    void* allocateAligned (size_t alignment, size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
}

extern "C"
{
    void* malloc (size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size) noexcept { return allocateAligned (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) noexcept { return allocateAligned (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        void* p = allocateAligned (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    void free (void* p) noexcept
    {
        noteRelease (p);
        __libc_free (p);
    }
}

void* operator new (std::size_t size)
{
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned ((size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned ((size_t) alignment, size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned ((size_t) alignment, size == 0 ? 1 : size);
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

//==============================================================================
namespace
{
    struct Transport final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (playing);
            return info;
        }

        double bpm = 120.0;
        bool playing = true;
    };

    struct Counts
    {
        long allocations = 0, releases = 0;
        int restarts = 0;
        bool captureMoved = false;
        bool reachedLongestSlice = false;
    };

    /** Plays through one period, then counts while blocks of mixed sizes (one
        larger than prepared) play, every parameter moves, "speed" included, and
        the transport stops now and then. */
    Counts countWhilePlaying (int channels, int preparedBlock, double tempo)
    {
        Transport transport;
        transport.bpm = tempo;

        MorvaneAudioProcessor p;
        p.setPlayHead (&transport);

        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        p.setBusesLayout (layout);
        p.prepareToPlay (44100.0, preparedBlock);

        // Short periods, so that many restarts fall in the counted stretch.
        auto* refresh = p.parameters.getParameter (refreshParamID);
        refresh->setValueNotifyingHost (refresh->convertTo0to1 (4.0f));

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> sample (-0.8f, 0.8f);
        juce::MidiBuffer midi;

        const int sizes[] { preparedBlock, 1, 32, 77, 4 * preparedBlock, preparedBlock / 2 + 1 };
        std::vector<juce::AudioBuffer<float>> blocks;

        for (int size : sizes)
            blocks.emplace_back (channels, size);

        const auto fill = [&] (juce::AudioBuffer<float>& b)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (ch, i, sample (rng));
        };

        // The first period, and the restart that takes the host tempo over.
        for (int played = 0; played <= 44100 + preparedBlock;)
        {
            auto& b = blocks[0];
            fill (b);
            p.processBlock (b, midi);
            played += b.getNumSamples();
        }

        juce::RangedAudioParameter* parameters[10];
        const juce::String* ids[] { &onParamID, &speedParamID, &refreshParamID, &depthParamID, &shapeParamID,
                                    &offsetParamID, &sliceParamID, &inputParamID, &mixParamID, &outputParamID };

        for (int i = 0; i < 10; ++i)
            parameters[i] = p.parameters.getParameter (*ids[i]);

        auto* speed = parameters[1];
        const float* captureMemory = p.engine.captureBuffer.getReadPointer (0);
        int previousCounter = p.engine.periodCounter;
        Counts counts;

        for (int blockIndex = 0; blockIndex < 4000; ++blockIndex)
        {
            auto& b = blocks[(size_t) blockIndex % std::size (sizes)];
            fill (b);

            // Every "speed" from the shortest to "2 BARS", then anything.
            const float speedValue = blockIndex < 2000 ? (float) ((blockIndex / 100) % 20) : (float) (rng() % 20);
            const int moved = (int) (rng() % 10);
            const float value = std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);

            // Now and then the transport stops for a few blocks.
            transport.playing = blockIndex % 500 >= 10;

            armed = true;

            speed->setValueNotifyingHost (speed->convertTo0to1 (speedValue));

            if (moved != 1 && moved != 2) // "refresh" stays short
                parameters[moved]->setValueNotifyingHost (value);

            p.processBlock (b, midi);

            armed = false;

            counts.captureMoved = counts.captureMoved || p.engine.captureBuffer.getReadPointer (0) != captureMemory;
            counts.reachedLongestSlice = counts.reachedLongestSlice
                                         || p.engine.captureBuffer.getNumSamples() == p.engine.divisionLength (19);

            if (p.engine.periodCounter < previousCounter)
                ++counts.restarts;

            previousCounter = p.engine.periodCounter;
        }

        counts.allocations = allocations;
        counts.releases = releases;
        allocations = releases = 0;
        return counts;
    }
}

//==============================================================================
TEST (Realtime, CountingSeesAllocations)
{
    // Through volatile pointers, so that the compiler cannot drop the pairs.
    static int* volatile object;
    static void* volatile block;

    armed = true;
    object = new int (3);
    delete object;
    block = std::malloc (16);
    std::free (block);
    armed = false;

    EXPECT_EQ (allocations, 2);
    EXPECT_EQ (releases, 2);
    allocations = releases = 0;
}

// Capture memory is reserved for the longest slice at the tempo known when
// preparing, so a host tempo at or above that one never needs more.
TEST (Realtime, PlayingBlocksNeverTouchTheHeap)
{
    const struct { int channels, block; double tempo; } cases[] {
        { 2, 512, 120.0 },
        { 1, 512, 120.0 },
        { 2, 64, 120.0 },
        { 1, 2048, 120.0 },
        { 2, 256, 173.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " ch, block " << c.block << ", " << c.tempo << " BPM");
        const auto counts = countWhilePlaying (c.channels, c.block, c.tempo);

        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.releases, 0);
        EXPECT_FALSE (counts.captureMoved);
        EXPECT_TRUE (counts.reachedLongestSlice);
        EXPECT_GT (counts.restarts, 50);
    }
}
