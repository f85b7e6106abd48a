// Counts every heap allocation and release the processor makes on the thread
// that plays it, with the allocation watch the validator uses as well, while
// blocks of any size play and every parameter moves.

#include "processor/MorvaneAudioProcessor.h"
#include "tools/allocation_watch/AllocationWatch.h"

#include <gtest/gtest.h>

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
