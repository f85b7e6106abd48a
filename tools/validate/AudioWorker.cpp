/*
 * Drives one hosted plug-in instance's audio on its own thread. start hands over a Job; run waits
 * on jobReady and calls play, which sends blocks of varying size, made from a seeded test signal
 * and a scripted transport, through processBlock until the job's sample and time targets are met.
 * After each block play checks the output for bad samples and checks the heap traffic counted by
 * an armed AllocationWatch, excusing the kinds it recognises. A failure is written to the shared
 * FailureLog, which ends this loop; counts go into the shared RunFigures. busy and abandon are the
 * handshake between the caller's start and stop and the worker thread.
 */
#include "tools/validate/AudioWorker.h"

#include "tools/validate/CaptureGrowth.h"
#include "tools/validate/FrameworkAllocation.h"
#include "tools/validate/TestSignal.h"
#include "tools/validate/TransportScript.h"

#include "processor/ParameterSet.h"

#include <cstring>

namespace morvane::validate
{

namespace
{
    // Compares bits rather than values, so a NaN passed through unchanged matches itself, which ==
    // on floats would not.
    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numChannels, int numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) numSamples) != 0)
                return false;

        return true;
    }

    /** The first sample that is not finite or lies outside [-1, 1], as text; empty if none. */
    juce::String firstBadSample (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                                 int numChannels, int numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* out = output.getReadPointer (ch);

            for (int i = 0; i < numSamples; ++i)
                if (! (std::isfinite (out[i]) && std::abs (out[i]) <= 1.0f))
                    return "output sample " + juce::String (out[i], 9) + " at channel " + juce::String (ch)
                         + ", index " + juce::String (i) + " (input there " + juce::String (input.getSample (ch, i), 9) + ")";
        }

        return {};
    }
}

//==============================================================================
AudioWorker::AudioWorker (HostedInstance& h, FailureLog& l, RunFigures& f)
    : juce::Thread ("audio " + juce::String (h.getIndex())), hosted (h), log (l), figures (f)
{
}

AudioWorker::~AudioWorker()
{
    // The signal wakes a worker blocked in wait, so it sees the exit request at once; stopThread
    // (-1) then waits for it with no timeout.
    signalThreadShouldExit();
    jobReady.signal();
    stopThread (-1);
}

void AudioWorker::start (const Job& newJob)
{
    // The previous job is finished before job is overwritten, because play reads job for its whole
    // run.
    stop();
    job = newJob;
    abandon = false;
    // busy is set before the signal, so a stop called straight after start waits for this job.
    busy = true;
    jobReady.signal();

    if (! isThreadRunning())
        startThread();
}

void AudioWorker::stop()
{
    abandon = true;

    // Polls until run clears busy; abandon makes play leave its loop before the next block.
    while (busy.load())
        juce::Thread::sleep (1);
}

void AudioWorker::run()
{
    while (! threadShouldExit())
    {
        // The 100 ms timeout lets the loop check for an exit request while idle; a wake-up that
        // comes with an exit request skips play.
        if (! jobReady.wait (100) || threadShouldExit())
            continue;

        play();
        busy = false;
    }

    // Cleared on the way out as well, so a stop after the thread has ended does not wait for ever.
    busy = false;
}

int AudioWorker::nextBlockSize (juce::Random& random) const
{
    const auto& setting = hosted.setting();
    const int max = setting.maxBlockSize;

    if (! setting.varyingBlocks)
        return max;

    // Of 100 picks: 4 give an empty block, 8 a single sample, 10 a size from 1 to 32 (at most
    // max), 15 exactly max, 15 up to 63 below max (at least 1), and the remaining 48 any size from
    // 1 to max. With max 512, pick 40 gives 512 minus 0 to 63.
    const int pick = random.nextInt (100);

    if (pick < 4)   return 0;
    if (pick < 12)  return 1;
    if (pick < 22)  return juce::jmin (max, 1 + random.nextInt (32));
    if (pick < 37)  return max;
    if (pick < 52)  return juce::jmax (1, max - random.nextInt (juce::jmin (max, 64)));
    return 1 + random.nextInt (max);
}

juce::String AudioWorker::describeBlock (juce::int64 blockIndex, int numSamples, const juce::String& details) const
{
    return job.step + ", instance " + juce::String (hosted.getIndex()) + " (" + hosted.setting().describe() + "), block "
         + juce::String (blockIndex) + " (" + juce::String (numSamples) + " samples; " + details + ")";
}

void AudioWorker::play()
{
    const auto setting = hosted.setting();
    const int numChannels = setting.numChannels;
    auto& processor = hosted.processor();

    // Every random stream derives from job.seed, so a seed replays the same run; the +1 and +2
    // keep the three streams apart.
    juce::Random sizes (job.seed);
    TestSignal signal (job.seed + 1, setting.sampleRate);
    auto transport = job.fall.has_value() ? TransportScript::falling (job.fall->from, job.fall->to, job.fall->seconds, setting.sampleRate)
                                          : TransportScript (job.seed + 2, setting.sampleRate);

    // io is processed in place, while input keeps an untouched copy for reports and for the bypass
    // comparison.
    juce::AudioBuffer<float> io (numChannels, setting.maxBlockSize), input (numChannels, setting.maxBlockSize);
    juce::MidiBuffer midi;
    HeapTally heap;

    // The first period at this setting may allocate (a thread's first call,
    // buffers the framework sizes lazily): the period "refresh" set at the start,
    // at the tempo the transport starts with.
    const auto& refresh = hosted.parameter (refreshParamID);
    // Maps the normalised value onto the division index: 0 gives index 0, 1 gives numNoteDivisions
    // - 1, and values in between round to the nearest index.
    const int refreshIndex = juce::roundToInt (refresh.getValue() * (float) (numNoteDivisions - 1));
    // At least one sample, so the first block always falls inside the warm-up period.
    const juce::int64 warmUpSamples = juce::jmax (1, CaptureGrowth::sliceLength (refreshIndex, transport.getEffectiveTempo(), setting.sampleRate));

    int lastTempoChanges = 0, lastTransportChanges = 0;

    const auto startTime = juce::Time::getMillisecondCounter();
    juce::int64 played = 0, blockIndex = 0;

    while (! threadShouldExit() && ! abandon.load() && ! log.hasFailed())
    {
        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - startTime);

        // Stops once both the sample and minimum-time targets are met, or at the hard time limit,
        // whichever comes first.
        if ((played >= job.samplesToPlay && elapsed >= job.minMilliseconds) || elapsed >= job.maxMilliseconds)
            break;

        const int numSamples = nextBlockSize (sizes);
        signal.fill (io, numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            input.copyFrom (ch, 0, io, ch, 0, numSamples);

        transport.beforeBlock (hosted.playHead, numSamples);

        // Wraps io's channel pointers at this block's length without copying; a zero-sample block
        // is passed through as it stands.
        juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), numChannels, numSamples);
        // Bypass is sampled both before and after the call, since it may change while processBlock
        // runs.
        const bool mayBeBypassedBefore = hosted.bypassTracker.mayBeOn();
        heap.clear();

        {
            // The lock is taken before arming and released after disarming, so only the work
            // inside processBlock is counted.
            const juce::ScopedLock sl (processor.getCallbackLock());
            const AllocationWatch::Armed armed (heap);
            processor.processBlock (block, midi);
        }

        const bool mayBeBypassed = mayBeBypassedBefore || hosted.bypassTracker.mayBeOn();

        if (mayBeBypassed)
            ++figures.mayBeBypassedBlocks;
        hosted.playHead.advance (numSamples);

        auto details = [&]
        {
            return "input: " + signal.describeLastBlock() + "; transport: " + transport.describe()
                 + "; bypass: " + (mayBeBypassed ? "may be on" : "off");
        };

        //==============================================================================
        // Bypassed, the wrapper hands the input back unchanged, also a NaN.
        if (const auto bad = firstBadSample (io, input, numChannels, numSamples); bad.isNotEmpty())
        {
            // Bad output is excused only when bypass may be on and the output equals the input bit
            // for bit; such blocks are counted as pass-through.
            if (! (mayBeBypassed && sameBits (io, input, numChannels, numSamples)))
            {
                log.fail (describeBlock (blockIndex, numSamples, details()), bad);
                break;
            }

            ++figures.passThroughBlocks;
        }

        //==============================================================================
        if (heap.allocations > 0 || heap.releases > 0)
        {
            int channelMapCopies = 0, attachmentMessages = 0, threadStorage = 0, growths = 0;
            juce::String unexcused;

            for (int a = 0; a < heap.allocations; ++a)
            {
                // No size or stack exists beyond maxRecorded, so the rest are summed in one line.
                if (a >= HeapTally::maxRecorded)
                {
                    unexcused << "  and " << (heap.allocations - a) << " more\n";
                    break;
                }

                // A strict job excuses no framework kind; only capture growth can still excuse an
                // allocation.
                const auto kind = job.strict ? FrameworkAllocation::Kind::none
                                             : FrameworkAllocation::classify (heap, a, numChannels);

                // Only the first channel map copy in a block is excused; a second one falls
                // through to the capture-growth check and, failing that, is reported.
                if (kind == FrameworkAllocation::Kind::channelMapCopy && channelMapCopies == 0)
                    ++channelMapCopies;
                else if (kind == FrameworkAllocation::Kind::attachmentMessage)
                    ++attachmentMessages;
                else if (kind == FrameworkAllocation::Kind::threadStorage)
                    ++threadStorage;
                else if (hosted.captureGrowth.excuses (heap.sizes[(size_t) a], transport.getEffectiveTempo(), transport.isPlaying()))
                    ++growths;
                else
                    unexcused << "  " << (int) heap.sizes[(size_t) a] << " bytes, from:\n" << FrameworkAllocation::describe (heap, a);
            }

            const int excused = channelMapCopies + attachmentMessages + threadStorage + growths;
            figures.captureGrowths += growths;
            figures.channelMapCopies += channelMapCopies;
            figures.attachmentMessages += attachmentMessages;
            figures.threadStorage += threadStorage;

            // Fails when any allocation is unexcused, or when releases outnumber excused
            // allocations: two allocations, both excused, with three releases, still fail.
            if (unexcused.isNotEmpty() || heap.releases > excused)
            {
                // Within the setting's first period, traffic is added to the warm-up figures
                // rather than failing the run.
                if (played < warmUpSamples)
                {
                    figures.warmUpAllocations += heap.allocations - excused;
                    figures.warmUpReleases += juce::jmax (0, heap.releases - excused);

                    if (job.verbose)
                        std::printf ("  %s: in its first period, %d allocation(s), %d release(s)\n%s",
                                     describeBlock (blockIndex, numSamples, details()).toRawUTF8(),
                                     heap.allocations, heap.releases, unexcused.toRawUTF8());
                }
                else
                {
                    log.fail (describeBlock (blockIndex, numSamples, details()),
                              juce::String (heap.allocations) + " heap allocation(s) and " + juce::String (heap.releases)
                                  + " release(s) on the audio thread during processBlock, "
                                  + juce::String (played) + " samples into the setting (its first period: "
                                  + juce::String (warmUpSamples) + "; " + hosted.captureGrowth.describe() + ")\n" + unexcused);
                    break;
                }
            }
        }

        // Capture growth is told about every block that gets this far, whatever the checks above
        // found.
        hosted.captureGrowth.blockDone (transport.getEffectiveTempo(), transport.isPlaying(), numSamples);

        if (signal.lastBlockWasHostile())
            ++figures.hostileBlocks;

        // The transport's counters are running totals, so only the change since the last block is
        // added.
        figures.tempoChanges += transport.getTempoChanges() - lastTempoChanges;
        figures.transportChanges += transport.getTransportChanges() - lastTransportChanges;
        lastTempoChanges = transport.getTempoChanges();
        lastTransportChanges = transport.getTransportChanges();

        ++figures.blocks;
        figures.samples += numSamples;
        played += numSamples;
        ++blockIndex;
        log.noteProgress();
    }

    // Reports blocks, seconds of audio played and wall-clock seconds taken for this job.
    if (job.verbose)
        std::printf ("  %s, instance %d (%s): %lld blocks, %.2f s of audio in %.2f s\n", job.step.toRawUTF8(), hosted.getIndex(),
                     setting.describe().toRawUTF8(), (long long) blockIndex, (double) played / setting.sampleRate,
                     (juce::Time::getMillisecondCounter() - startTime) / 1000.0);
}

} // namespace morvane::validate
