// Counts every heap allocation and release the processor makes on the thread
// that plays it, with the allocation watch the validator uses as well: while
// blocks of any size play and every parameter moves, while the host tempo
// falls, and after earlier preparations of other shapes.

#include "processor/MorvaneAudioProcessor.h"
#include "tools/allocation_watch/AllocationWatch.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

using morvane::AllocationWatch;
using morvane::HeapTally;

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

    /** The slowest tempo the capture memory is held for: no heap call from there up. */
    constexpr double slowestHeldTempo = 20.0;

    int divisionIndex (const juce::String& text)
    {
        for (int i = 0; i < numNoteDivisions; ++i)
            if (text == noteDivisions[(size_t) i].text)
                return i;

        ADD_FAILURE() << "no note division \"" << text << "\"";
        return 0;
    }

    void setDivision (MorvaneAudioProcessor& p, const juce::String& parameterID, const juce::String& text)
    {
        auto* parameter = p.parameters.getParameter (parameterID);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) divisionIndex (text)));
    }

    void prepare (MorvaneAudioProcessor& p, int channels, double rate, int block)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (rate, block);
    }

    std::string describe (const HeapTally& heap)
    {
        std::ostringstream text;
        text << heap.allocations << " allocation(s)";

        for (int a = 0; a < heap.numRecorded(); ++a)
            text << (a == 0 ? " (" : ", ") << heap.sizes[(size_t) a] << " bytes" << (a + 1 == heap.numRecorded() ? ")" : "");

        text << ", " << heap.releases << " release(s)";
        return text.str();
    }

    //==============================================================================
    /** A processor as a host plays it: prepared for one shape, fed noise in
        blocks of the prepared size, the transport set before each block. */
    struct Session
    {
        Session() { processor.setPlayHead (&transport); }

        void prepare (int newChannels, double newRate, int newBlock)
        {
            channels = newChannels;
            rate = newRate;
            ::prepare (processor, channels, rate, newBlock);
            block.setSize (channels, newBlock);
        }

        /** Unwatched: a history before the part that counts. */
        void play (double seconds, double tempo)
        {
            transport.bpm = tempo;
            juce::MidiBuffer midi;

            for (int done = 0; done < (int) (seconds * rate); done += block.getNumSamples())
            {
                block.clear();
                processor.processBlock (block, midi);
            }
        }

        const float* captureMemory() const { return processor.engine.captureBuffer.getReadPointer (0); }

        MorvaneAudioProcessor processor;
        Transport transport;
        juce::AudioBuffer<float> block;
        int channels = 2;
        double rate = 44100.0;
    };

    /** What the subject did while it played beside its reference. */
    struct Watched
    {
        HeapTally heap;                 // in blocks at the held tempo and above
        bool captureMoved = false;      // in a block at the held tempo or above
        std::string firstDifference;    // from the reference, or a sample not finite
        int restarts = 0;
    };

    /** Plays the same noise through both sessions, block by block, while the
        host tempo moves linearly from `from` to `to` over `seconds`, watching
        the subject's heap from `heldTempo` up and comparing its output with
        the reference's. */
    void playBeside (Session& subject, Session& reference, double from, double to, double seconds, Watched& watched,
                     double heldTempo = slowestHeldTempo)
    {
        static std::mt19937 rng (11);
        std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
        juce::MidiBuffer midi;
        HeapTally belowHeldTempo; // growth allowed

        const int blockSize = subject.block.getNumSamples();
        const int numBlocks = juce::jmax (1, (int) (seconds * subject.rate) / blockSize);
        const float* captureMemory = subject.captureMemory();
        int previousCounter = subject.processor.engine.periodCounter;

        for (int b = 0; b < numBlocks; ++b)
        {
            const double tempo = from + (to - from) * (double) (b + 1) / (double) numBlocks;
            subject.transport.bpm = reference.transport.bpm = tempo;

            for (int ch = 0; ch < subject.channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    subject.block.setSample (ch, i, noise (rng));

            reference.block.makeCopyOf (subject.block, true);

            {
                const AllocationWatch::Armed armed (tempo >= heldTempo ? watched.heap : belowHeldTempo);
                subject.processor.processBlock (subject.block, midi);
            }

            reference.processor.processBlock (reference.block, midi);

            if (tempo >= heldTempo)
                watched.captureMoved = watched.captureMoved || subject.captureMemory() != captureMemory;

            captureMemory = subject.captureMemory();

            if (subject.processor.engine.periodCounter < previousCounter)
                ++watched.restarts;

            previousCounter = subject.processor.engine.periodCounter;

            for (int ch = 0; ch < subject.channels && watched.firstDifference.empty(); ++ch)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float out = subject.block.getSample (ch, i), expected = reference.block.getSample (ch, i);

                    if (! std::isfinite (out) || std::memcmp (&out, &expected, sizeof (float)) != 0)
                    {
                        std::ostringstream text;
                        text << "at " << tempo << " BPM, block " << b << ", channel " << ch << ", sample " << i
                             << ": " << out << " instead of " << expected;
                        watched.firstDifference = text.str();
                        break;
                    }
                }
            }
        }
    }

    //==============================================================================
    struct Counts
    {
        HeapTally heap;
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
        prepare (p, channels, 44100.0, preparedBlock);

        // Short periods, so that many restarts fall in the counted stretch.
        setDivision (p, refreshParamID, "1/32");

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

            {
                const AllocationWatch::Armed armed (counts.heap);

                speed->setValueNotifyingHost (speed->convertTo0to1 (speedValue));

                if (moved != 1 && moved != 2) // "refresh" stays short
                    parameters[moved]->setValueNotifyingHost (value);

                p.processBlock (b, midi);
            }

            counts.captureMoved = counts.captureMoved || p.engine.captureBuffer.getReadPointer (0) != captureMemory;
            counts.reachedLongestSlice = counts.reachedLongestSlice
                                         || p.engine.captureBuffer.getNumSamples() == p.engine.divisionLength (19);

            if (p.engine.periodCounter < previousCounter)
                ++counts.restarts;

            previousCounter = p.engine.periodCounter;
        }

        return counts;
    }

    class Realtime : public testing::Test
    {
    protected:
        static void SetUpTestSuite() { AllocationWatch::initialise(); }
    };
}

//==============================================================================
TEST_F (Realtime, CountingSeesAllocations)
{
    // Through volatile pointers, so that the compiler cannot drop the pairs.
    static char* volatile object;
    static void* volatile block;

    HeapTally heap;

    {
        const AllocationWatch::Armed armed (heap);
        object = new char[100'000];
        delete[] object;
        block = std::malloc (16);
        std::free (block);
    }

    // Disarmed again: not counted.
    block = std::malloc (16);
    std::free (block);

    EXPECT_EQ (heap.allocations, 2);
    EXPECT_EQ (heap.releases, 2);
    EXPECT_EQ (heap.largeAllocations, 1);
    EXPECT_EQ (heap.largest, 100'000u);
    EXPECT_EQ (heap.sizes[1], 16u);
}

// Blocks of any size, every parameter moving, starts and stops: nothing at a
// steady host tempo, with the longest slice among those played.
TEST_F (Realtime, PlayingBlocksNeverTouchTheHeap)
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

        EXPECT_EQ (counts.heap.allocations, 0) << describe (counts.heap);
        EXPECT_EQ (counts.heap.releases, 0);
        EXPECT_FALSE (counts.captureMoved);
        EXPECT_TRUE (counts.reachedLongestSlice);
        EXPECT_GT (counts.restarts, 50);
    }
}

// A falling host tempo lengthens every slice: from 20 BPM up that must find the
// memory held already, at any rate and after any tempo the engine held when it
// was prepared, and so must a slower tempo it held then. Below that the capture
// buffer may grow, but the output stays that of a processor that had room
// enough beforehand.
TEST_F (Realtime, FallingTempoNeverTouchesTheHeapFromTwentyBpmUp)
{
    const struct
    {
        double rate;
        int channels, block;
        const char* speed;
        double tempoWhenPrepared, from, to;
    } cases[] {
        { 48000.0,  2, 256,  "2 BARS", 120.0, 120.0, 20.0 },
        { 48000.0,  2, 256,  "1 BAR",  120.0, 140.0, 20.0 },
        { 44100.0,  1, 512,  "2 BARS", 120.0, 120.0, 20.0 },
        { 22050.0,  2, 32,   "2 BARS", 300.0, 300.0, 20.0 },
        { 96000.0,  2, 64,   "1 BAR",  120.0, 120.0, 20.0 },
        { 192000.0, 2, 1024, "2 BARS", 120.0, 120.0, 20.0 },
        { 192000.0, 1, 256,  "1 BAR",  999.0, 120.0, 20.0 },
        { 48000.0,  2, 256,  "2 BARS", 120.0, 120.0, 10.0 },
        { 192000.0, 2, 512,  "1 BAR",  60.0,  60.0,  10.0 },
        // Played at 10 BPM with a short slice: the buffer never grew for 2 BARS there.
        { 48000.0,  2, 256,  "2 BARS", 10.0,  120.0, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels << " ch, block " << c.block << ", speed " << c.speed
                                         << ", prepared at " << c.tempoWhenPrepared << " BPM, " << c.from << " to " << c.to << " BPM");

        Session subject;
        subject.prepare (c.channels, c.rate, c.block);
        subject.play (0.1, c.tempoWhenPrepared);
        subject.prepare (c.channels, c.rate, c.block);

        // Room for 2 BARS at 10 BPM and 192 kHz in stereo, left by earlier preparations.
        Session reference;
        reference.prepare (2, 192000.0, c.block);
        reference.play (0.1, 10.0);
        reference.prepare (2, 192000.0, c.block);
        reference.play (0.1, c.tempoWhenPrepared);
        reference.prepare (c.channels, c.rate, c.block);

        for (auto* s : { &subject, &reference })
        {
            setDivision (s->processor, speedParamID, c.speed);
            setDivision (s->processor, refreshParamID, "1/32");
        }

        const double heldTempo = juce::jmin (slowestHeldTempo, c.tempoWhenPrepared);
        Watched watched;
        playBeside (subject, reference, c.from, c.to, 4.0, watched, heldTempo);
        playBeside (subject, reference, c.to, c.to, 1.0, watched, heldTempo);

        EXPECT_EQ (watched.heap.allocations, 0) << describe (watched.heap);
        EXPECT_EQ (watched.heap.releases, 0);
        EXPECT_FALSE (watched.captureMoved);
        EXPECT_EQ (watched.firstDifference, "");
        EXPECT_GE (watched.restarts, 10);

        // The slowest tempo was reached, and a period restarted there.
        const auto& engine = subject.processor.engine;
        EXPECT_EQ (engine.bpm, (float) c.to);
        EXPECT_EQ (engine.captureBuffer.getNumSamples(), engine.divisionLength (divisionIndex (c.speed)));
    }
}

// The memory an earlier preparation left must serve the next, whatever its
// channels, rate and slices, and whatever tempo the engine held then: no heap
// call when "speed" moves to "2 BARS" while playing, nor as the tempo falls to
// 20 BPM, and the output of a processor that only ever had the final shape.
// Enough samples for the new shape can still be too few bytes.
TEST_F (Realtime, AnEarlierPreparationLeavesEnoughForTheNext)
{
    struct Shape { int channels; double rate; };

    const struct
    {
        Shape before;
        const char* speedBefore;  // played at tempoBefore, so the slice held is this long
        double tempoBefore;
        const char* speedWhenPrepared;
        Shape after;
        int block;
    } cases[] {
        { { 1, 96000.0 },  "1 BAR",  120.0, "1 BAR",  { 2, 48000.0 },  256 },
        { { 1, 96000.0 },  "2 BARS", 20.0,  "1/4",    { 2, 48000.0 },  256 },
        { { 1, 88200.0 },  "2 BARS", 20.0,  "1/16",   { 2, 44100.0 },  512 },
        { { 1, 192000.0 }, "1/4",    20.0,  "1/4",    { 2, 96000.0 },  128 },
        { { 2, 44100.0 },  "1 BAR",  300.0, "1 BAR",  { 2, 48000.0 },  256 },
        { { 2, 192000.0 }, "2 BARS", 60.0,  "2 BARS", { 1, 22050.0 },  64 },
        { { 2, 22050.0 },  "1/16",   120.0, "1/16",   { 1, 192000.0 }, 1024 },
        // 2 BARS at 5 BPM is too long to count: the room for 20 BPM must still be held.
        { { 2, 44100.0 },  "1/16",   5.0,   "2 BARS", { 2, 192000.0 }, 256 },
        { { 2, 44100.0 },  "1/16",   5.0,   "1/16",   { 2, 192000.0 }, 256 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.before.channels << " ch at " << c.before.rate << " Hz, speed " << c.speedBefore
                                         << " at " << c.tempoBefore << " BPM, then " << c.after.channels << " ch at "
                                         << c.after.rate << " Hz, block " << c.block << ", speed " << c.speedWhenPrepared);

        const auto history = [&c] (Session& s, Shape first)
        {
            setDivision (s.processor, speedParamID, c.speedBefore);
            setDivision (s.processor, refreshParamID, "1/32");
            s.prepare (first.channels, first.rate, c.block);
            s.play (3.0, c.tempoBefore);
            setDivision (s.processor, speedParamID, c.speedWhenPrepared);
            s.prepare (c.after.channels, c.after.rate, c.block);
        };

        Session subject, reference;
        history (subject, c.before);
        history (reference, c.after);

        for (auto* s : { &subject, &reference })
            setDivision (s->processor, refreshParamID, "1/8");

        Watched watched;
        playBeside (subject, reference, 120.0, 120.0, 0.5, watched);

        // As host automation does: on the audio thread, between blocks.
        auto* speed = subject.processor.parameters.getParameter (speedParamID);
        const float twoBars = speed->convertTo0to1 ((float) divisionIndex ("2 BARS"));

        {
            const AllocationWatch::Armed armed (watched.heap);
            speed->setValueNotifyingHost (twoBars);
        }

        setDivision (reference.processor, speedParamID, "2 BARS");
        playBeside (subject, reference, 120.0, 120.0, 1.0, watched);
        playBeside (subject, reference, 120.0, 20.0, 3.0, watched);
        playBeside (subject, reference, 20.0, 20.0, 1.0, watched);

        EXPECT_EQ (watched.heap.allocations, 0) << describe (watched.heap);
        EXPECT_EQ (watched.heap.releases, 0);
        EXPECT_FALSE (watched.captureMoved);
        EXPECT_EQ (watched.firstDifference, "");

        const auto& engine = subject.processor.engine;
        EXPECT_EQ (engine.captureBuffer.getNumSamples(), engine.divisionLength (numNoteDivisions - 1));
    }
}

//==============================================================================
// Fresh memory is mapped in when first written. The capture reserve is written
// when prepared; otherwise each longer slice of a falling tempo would fault new
// pages in on the audio thread.
TEST_F (Realtime, FallingTempoFaultsNoPageIn)
{
    if (AllocationWatch::sanitizerOwnsMemory())
        GTEST_SKIP() << "a sanitizer maps its own memory in as the program runs";

    const auto minorFaults = []
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };

    // Each fall starts a fresh instance; the first only brings code and stack
    // pages in, which the next ones share.
    const auto faultsInFall = [&minorFaults] (double rate)
    {
        Session s;
        setDivision (s.processor, speedParamID, "2 BARS");
        setDivision (s.processor, refreshParamID, "1/32");
        s.prepare (2, rate, 256);
        s.play (0.5, 120.0);

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
        juce::MidiBuffer midi;
        const int numBlocks = (int) (4.0 * rate) / 256;
        const auto before = minorFaults();

        for (int b = 0; b < numBlocks; ++b)
        {
            s.transport.bpm = juce::jmax (slowestHeldTempo, 120.0 - 100.0 * 1.25 * (b + 1) / numBlocks);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    s.block.setSample (ch, i, noise (rng));

            s.processor.processBlock (s.block, midi);
        }

        const auto faults = minorFaults() - before;
        const auto& engine = s.processor.engine;
        EXPECT_EQ (engine.bpm, (float) slowestHeldTempo);
        EXPECT_EQ (engine.captureBuffer.getNumSamples(), engine.divisionLength (numNoteDivisions - 1));
        return faults;
    };

    faultsInFall (48000.0);

    for (const double rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        EXPECT_EQ (faultsInFall (rate), 0);
    }
}
