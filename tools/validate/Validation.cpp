/*
 * Runs the validation of one plug-in bundle as five phases in a fixed order: a sweep of sample
 * rates, block sizes and channel counts on one instance, scripted falls of the tempo, eight
 * instances playing at once, each instance's state restored into a fresh one that must sound
 * identical, and an audit of parameters and saved state. The message thread prepares instances and
 * starts AudioWorker jobs while pumping its dispatch loop. The automation, shuttle and editor
 * drivers act on the same instances and are stopped or retargeted before any of them is destroyed.
 */
#include "tools/validate/Validation.h"

#include "processor/ParameterSet.h"
#include "tools/allocation_watch/AllocationWatch.h"
#include "tools/host/ParameterAccess.h"
#include "tools/validate/SavedState.h"
#include "tools/validate/TestSignal.h"
#include "tools/validate/TransportScript.h"

#include <cstring>

namespace morvane::validate
{

//==============================================================================
/** How much each phase does: a full run, or the quick one for the sanitizers. */
struct Validation::Budget
{
    double sweepSeconds;        // audio per setting ...
    int sweepMinMs, sweepMaxMs; // ... for at least / at most this long
    // Rounds in which all eight instances are re-prepared and played together.
    int eightRounds;
    double eightSeconds;
    int eightMinMs, eightMaxMs;
    // Audio rendered by each of the original and the fresh instance before the two are compared.
    double freshSeconds;
    double fallSeconds;         // each fall of the tempo, before it holds

    // Fields initialise in declaration order, so a quick run plays 0.4 s per sweep setting within
    // 150 to 2500 ms, does one round of eight instances, and uses 0.5 s per fresh comparison and 2
    // s per fall.
    static Budget forRun (bool quick)
    {
        if (quick)
            return { 0.4, 150, 2500, 1, 1.5, 2000, 20000, 0.5, 2.0 };

        return { 3.0, 1200, 6000, 3, 6.0, 10000, 30000, 2.0, 8.0 };
    }
};

namespace
{
    constexpr double sampleRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    // Size 1 is only used by the sweep; randomSetting starts its draw at index 1.
    constexpr int fixedBlockSizes[] { 1, 16, 64, 512, 4096 };
    constexpr int varyingBlockLimits[] { 256, 480, 512, 1024, 2048, 4096 };
    // loadInstances fills the list to this size for the eight-instance phase.
    constexpr size_t numInstances = 8;

    juce::String seconds (juce::uint32 milliseconds)
    {
        // E.g. 1234 ms becomes "1.2 s".
        return juce::String (milliseconds / 1000.0, 1) + " s";
    }

    juce::int64 samplesFor (double seconds, const PlaySetting& setting)
    {
        // Truncates, e.g. 0.4 s at 22050 Hz gives 8820 samples.
        return (juce::int64) (seconds * setting.sampleRate);
    }

    /** The only heap calls of ours a run may see are excused capture growths. */
    juce::String ownAllocations (juce::int64 excusedGrowths)
    {
        if (excusedGrowths == 0)
            return "none";

        return "none at 20 BPM and above; below 20 BPM the capture buffer grew " + juce::String (excusedGrowths)
             + " times (excused: memory is held for \"2 BARS\" down to 20 BPM)";
    }
}

//==============================================================================
Validation::Validation (const ValidationOptions& o, FailureLog& l)
    : options (o),
      log (l),
      random ((juce::int64) o.seed),
      automation ((juce::int64) o.seed + 101, l, figures),
      shuttle ((juce::int64) o.seed + 202, ranges, l, figures),
      editors ((juce::int64) o.seed + 303, l, figures)
{
}

Validation::~Validation()
{
    // The background drivers stop first, so nothing acts on an instance while it is destroyed;
    // workers go before instances because each holds a reference to its instance.
    stopBackground();
    workers.clear();
    instances.clear();
}

// Returns the text so that callers can also use it as the step label in failures.
juce::String Validation::stage (const juce::String& text)
{
    log.setStage (text);
    log.noteProgress();
    return text;
}

// Non-owning; the pointers are valid only while instances keeps these objects.
std::vector<HostedInstance*> Validation::instancePointers() const
{
    std::vector<HostedInstance*> pointers;

    for (const auto& i : instances)
        pointers.push_back (i.get());

    return pointers;
}

//==============================================================================
void Validation::pumpUntil (const std::function<bool()>& done)
{
    // The condition is tested before pumping, so a wait that is already satisfied costs nothing;
    // each slice lets message-thread work run for up to 2 ms and then gives the editor driver a
    // turn.
    while (! done())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

        if (options.editor)
            editors.update();
    }
}

void Validation::startBackground (std::vector<HostedInstance*> targets, int maxEditorsOpen)
{
    automation.setInstances (targets);
    shuttle.setInstances (targets);

    // Editors are driven only with the editor option, and at most maxEditorsOpen are open at once.
    if (options.editor)
        editors.setInstances (targets, maxEditorsOpen);

    automation.start();
    shuttle.start();
}

void Validation::stopBackground()
{
    automation.stop();
    // The shuttle is only asked to stop; pumping messages until it reports done keeps the message
    // thread serving meanwhile, and the editors close afterwards.
    shuttle.requestStop();
    pumpUntil ([this] { return shuttle.isDone(); });
    editors.closeAll();
}

// A preparation is counted only when it succeeds; a failure is logged with the instance index and
// the setting.
bool Validation::prepare (HostedInstance& hosted, const PlaySetting& setting, const juce::String& step)
{
    if (const auto result = hosted.prepare (setting); result.failed())
    {
        log.fail (step, "preparing instance " + juce::String (hosted.getIndex()) + " for " + setting.describe()
                            + " failed: " + result.getErrorMessage());
        return false;
    }

    ++figures.settings;
    return true;
}

PlaySetting Validation::randomSetting()
{
    PlaySetting s;
    s.sampleRate = sampleRates[random.nextInt ((int) std::size (sampleRates))];
    s.varyingBlocks = random.nextBool();
    // Varying blocks take a limit from varyingBlockLimits; fixed blocks are 16 to 4096 samples,
    // never 1.
    s.maxBlockSize = s.varyingBlocks ? varyingBlockLimits[random.nextInt ((int) std::size (varyingBlockLimits))]
                                     : fixedBlockSizes[1 + random.nextInt ((int) std::size (fixedBlockSizes) - 1)];
    s.numChannels = 1 + random.nextInt (2);
    return s;
}

//==============================================================================
bool Validation::loadInstances (size_t count)
{
    // Instances already loaded are kept, so asking for 8 after 1 loads seven more, with indices 1
    // to 7; each gets its worker at once, which keeps workers[i] on instances[i].
    while (instances.size() < count)
    {
        juce::String error;
        auto hosted = HostedInstance::load (options.bundle, (int) instances.size(), ranges, error);

        if (hosted == nullptr)
        {
            log.fail ("loading instance " + juce::String ((int) instances.size()) + " of " + options.bundle.getFullPathName(), error);
            return false;
        }

        instances.push_back (std::move (hosted));
        workers.push_back (std::make_unique<AudioWorker> (*instances.back(), log, figures));
        log.noteProgress();
    }

    return true;
}

//==============================================================================
void Validation::sweep (const Budget& budget)
{
    std::vector<PlaySetting> settings;

    // 6 rates times 6 block choices (5 fixed sizes and one varying) times 2 channel counts give 72
    // settings.
    for (auto rate : sampleRates)
        for (int b = 0; b <= (int) std::size (fixedBlockSizes); ++b)
            for (int channels = 1; channels <= 2; ++channels)
            {
                PlaySetting s;
                s.sampleRate = rate;
                // The extra slot, b == 5, is the varying-block setting, whose limit is drawn.
                s.varyingBlocks = b == (int) std::size (fixedBlockSizes);
                s.maxBlockSize = s.varyingBlocks ? varyingBlockLimits[random.nextInt ((int) std::size (varyingBlockLimits))]
                                                 : fixedBlockSizes[b];
                s.numChannels = channels;
                settings.push_back (s);
            }

    // A different order for every seed: every change of rate, size and layout is a re-preparation.
    for (size_t i = settings.size(); i > 1; --i)
        std::swap (settings[i - 1], settings[(size_t) random.nextInt ((int) i)]);

    auto& hosted = *instances.front();
    auto& worker = *workers.front();
    // Only the first instance is used, with at most one editor open.
    startBackground ({ &hosted }, 1);

    for (size_t k = 0; k < settings.size() && ! log.hasFailed(); ++k)
    {
        const auto& setting = settings[k];
        const auto step = stage ("sweep, setting " + juce::String ((int) k + 1) + " of " + juce::String ((int) settings.size()));

        // The worker is stopped before the preparation, so no block is processed while it runs.
        worker.stop();

        if (! prepare (hosted, setting, step))
            break;

        AudioWorker::Job job;
        // Seeds come from the run's generator, so the jobs depend only on options.seed.
        job.seed = random.nextInt64();
        job.samplesToPlay = samplesFor (budget.sweepSeconds, setting);
        job.minMilliseconds = budget.sweepMinMs;
        job.maxMilliseconds = budget.sweepMaxMs;
        job.step = step;
        job.strict = options.strict;
        job.verbose = options.verbose;
        worker.start (job);

        // Ends when the job is done or anything has failed; the loop condition then ends the sweep
        // too.
        pumpUntil ([&] { return worker.isDone() || log.hasFailed(); });
    }

    worker.stop();
    stopBackground();
}

//==============================================================================
void Validation::fallingTempo (const Budget& budget)
{
    // Each slice is sized when its period starts, at the tempo of that moment:
    // short periods, so that many start on the way down. From 20 BPM up the
    // memory must be held already, also after a tempo too slow for it was
    // played at another rate. The last fall goes on below, at the rate that
    // needs the most, where the buffer may grow.
    const struct
    {
        PlaySetting setting;
        const char* speed;
        // Tempo in BPM at the start and at the end of the fall.
        double from, to;
        double slowBefore = 0.0; // if set: played first, at 44.1 kHz and speed "1/16"
    } falls[] {
        { { 48000.0,  256,  false, 2 }, "2 BARS", 120.0, 20.0 },
        { { 48000.0,  256,  false, 2 }, "1 BAR",  140.0, 20.0 },
        { { 44100.0,  512,  true,  1 }, "2 BARS", 120.0, 20.0 },
        { { 22050.0,  16,   false, 2 }, "1 BAR",  999.0, 20.0 },
        { { 96000.0,  64,   false, 1 }, "2 BARS", 300.0, 20.0 },
        { { 192000.0, 1024, true,  2 }, "1 BAR",  120.0, 20.0 },
        { { 192000.0, 256,  false, 2 }, "2 BARS", 120.0, 20.0 },
        { { 192000.0, 256,  false, 2 }, "2 BARS", 120.0, 20.0, 5.0 },
        { { 192000.0, 512,  false, 2 }, "2 BARS", 40.0,  10.0 },
    };

    // Long enough at the last tempo for a period to start there.
    constexpr double holdSeconds = 2.0;

    // Prepares the first instance, sets its on, speed and refresh parameters by text and switches
    // the bypass off, then plays one falling job and waits for it; false means the log has failed.
    const auto play = [&] (const PlaySetting& setting, const char* speed, double from, double to, double seconds,
                           const juce::String& step)
    {
        auto& hosted = *instances.front();
        auto& worker = *workers.front();
        worker.stop();

        if (! prepare (hosted, setting, step))
            return false;

        for (const auto& [id, text] : { std::pair<juce::String, juce::String> { onParamID, "on" },
                                        { speedParamID, speed }, { refreshParamID, "1/16" } })
        {
            if (const auto result = morvane::host::setParameterFromText (hosted.processor(), id, text); result.failed())
            {
                log.fail (step, "setting " + id + " to \"" + text + "\": " + result.getErrorMessage());
                return false;
            }
        }

        {
            // The switch happens while a BypassTracker::Change is alive with its target set to
            // off; the braces end that change before the job starts.
            HostedInstance::BypassTracker::Change change (hosted.bypassTracker);
            morvane::host::setBypass (hosted.processor(), false);
            change.setTarget (HostedInstance::BypassTracker::off);
        }

        AudioWorker::Job job;
        job.seed = random.nextInt64();
        job.fall = AudioWorker::Job::Fall { from, to, seconds };
        // The fall plus the hold, e.g. an 8 s fall at 48000 Hz plays (8 + 2) × 48000 = 480000
        // samples.
        job.samplesToPlay = samplesFor (seconds + holdSeconds, setting);
        job.maxMilliseconds = 300000; // the whole fall, however slow the build
        job.step = step;
        job.strict = options.strict;
        job.verbose = options.verbose;
        worker.start (job);

        pumpUntil ([&] { return worker.isDone() || log.hasFailed(); });
        return ! log.hasFailed();
    };

    for (const auto& fall : falls)
    {
        // E.g. "falling tempo, 120 to 20 BPM at speed 2 BARS after 5 BPM at 44100 Hz" for the
        // entry with slowBefore.
        const auto step = stage ("falling tempo, " + juce::String (fall.from, 0) + " to " + juce::String (fall.to, 0)
                                 + " BPM at speed " + fall.speed
                                 + (fall.slowBefore > 0.0 ? " after " + juce::String (fall.slowBefore, 0) + " BPM at 44100 Hz"
                                                          : juce::String()));

        // Only the entry with slowBefore 5.0 takes this path.
        if (fall.slowBefore > 0.0)
        {
            // A fresh instance: what the memory holds comes from this history alone.
            workers.front()->stop();
            juce::String error;
            // Loaded with index 0, because it takes the first instance's place.
            auto fresh = HostedInstance::load (options.bundle, 0, ranges, error);

            if (fresh == nullptr)
            {
                log.fail (step, "loading a fresh instance: " + error);
                break;
            }

            // Nothing may still point at the instance replaced.
            const std::vector<HostedInstance*> onlyFresh { fresh.get() };
            automation.setInstances (onlyFresh);
            shuttle.setInstances (onlyFresh);

            if (options.editor)
                editors.setInstances (onlyFresh, 1);

            // The old worker refers to the old instance, so it goes before that instance is
            // replaced, and the new worker is built on the fresh one.
            workers.front().reset();
            instances.front() = std::move (fresh);
            workers.front() = std::make_unique<AudioWorker> (*instances.front(), log, figures);

            // A zero-length fall held at slowBefore: with the hold, this plays 2 s, which is 88200
            // samples at 44100 Hz, at speed 1/16.
            if (! play ({ 44100.0, 256, false, fall.setting.numChannels }, "1/16", fall.slowBefore, fall.slowBefore, 0.0, step))
                break;
        }

        if (! play (fall.setting, fall.speed, fall.from, fall.to, budget.fallSeconds, step))
            break;

        // Counted only for falls that finished without failure.
        ++figures.tempoFalls;
    }

    workers.front()->stop();
}

//==============================================================================
void Validation::eightInstances (const Budget& budget)
{
    // Adds seven instances to the one already loaded; on failure, no background driver is started.
    if (! loadInstances (numInstances))
        return;

    // All eight instances, with up to three editors open.
    startBackground (instancePointers(), 3);

    for (int round = 0; round < budget.eightRounds && ! log.hasFailed(); ++round)
    {
        const auto step = stage ("eight instances at once, round " + juce::String (round + 1) + " of " + juce::String (budget.eightRounds));

        // Every worker stops before any instance is re-prepared.
        for (auto& w : workers)
            w->stop();

        for (size_t i = 0; i < instances.size(); ++i)
        {
            const auto setting = randomSetting();

            // break leaves only this loop; the check below ends the rounds.
            if (! prepare (*instances[i], setting, step))
                break;
        }

        if (log.hasFailed())
            break;

        for (size_t i = 0; i < instances.size(); ++i)
        {
            AudioWorker::Job job;
            job.seed = random.nextInt64();
            // Each job's length follows the rate of its own instance's setting.
            job.samplesToPlay = samplesFor (budget.eightSeconds, instances[i]->setting());
            job.minMilliseconds = budget.eightMinMs;
            job.maxMilliseconds = budget.eightMaxMs;
            job.step = step;
            job.strict = options.strict;
            job.verbose = options.verbose;
            workers[i]->start (job);
        }

        pumpUntil ([&]
        {
            // Waits for every worker, or for the first failure anywhere.
            return log.hasFailed() || std::all_of (workers.begin(), workers.end(), [] (auto& w) { return w->isDone(); });
        });
    }

    for (auto& w : workers)
        w->stop();

    stopBackground();
}

//==============================================================================
void Validation::settle (HostedInstance& hosted)
{
    // Changes the host still holds reach the plug-in with the next block, and
    // the controller with the next timer: give both their turn.
    const auto until = juce::Time::getMillisecondCounter() + 100;
    pumpUntil ([&] { return juce::Time::getMillisecondCounter() >= until; });

    const int numChannels = hosted.setting().numChannels;
    // One block of at most 16 silent samples, with the transport stopped, gives the plug-in its
    // turn.
    juce::AudioBuffer<float> silence (numChannels, juce::jmin (16, hosted.setting().maxBlockSize));
    silence.clear();
    juce::MidiBuffer midi;

    hosted.playHead.setPlaying (false);
    // The processor's callback lock is held around processBlock, as at every such call in this
    // file; it stays held until the function returns.
    const juce::ScopedLock sl (hosted.processor().getCallbackLock());
    hosted.processor().processBlock (silence, midi);
}

juce::AudioBuffer<float> Validation::renderFixed (HostedInstance& hosted, juce::int64 seed, int numSamples, const juce::String& step)
{
    const auto& setting = hosted.setting();
    // Input and transport derive from seed and seed + 1 alone, so two renders with the same seed
    // and setting feed identical blocks and tempos.
    TestSignal signal (seed, setting.sampleRate);
    TransportScript transport (seed + 1, setting.sampleRate);

    juce::AudioBuffer<float> output (setting.numChannels, numSamples);
    juce::AudioBuffer<float> block (setting.numChannels, setting.maxBlockSize), input (setting.numChannels, setting.maxBlockSize);
    juce::MidiBuffer midi;
    // Both renders start from the same play-head position.
    hosted.playHead.rewind();

    // Blocks of maxBlockSize with a shorter last one, e.g. 24000 samples at 512 give 46 full
    // blocks and one of 448.
    for (int start = 0; start < numSamples && ! log.hasFailed(); start += setting.maxBlockSize)
    {
        const int length = juce::jmin (setting.maxBlockSize, numSamples - start);
        // A view onto block's channels, limited to length samples, so processBlock sees the true
        // block size without a new buffer.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), setting.numChannels, length);
        signal.fill (view, setting.numChannels, length);
        transport.beforeBlock (hosted.playHead, length);

        // The input is kept because processBlock overwrites the view in place.
        for (int ch = 0; ch < setting.numChannels; ++ch)
            input.copyFrom (ch, 0, view, ch, 0, length);

        {
            const juce::ScopedLock sl (hosted.processor().getCallbackLock());
            hosted.processor().processBlock (view, midi);
        }

        hosted.playHead.advance (length);

        // Bypassed (as restored), the input comes back unchanged, also when it is not a number.
        for (int ch = 0; ch < setting.numChannels; ++ch)
        {
            for (int i = 0; i < length; ++i)
            {
                const auto out = view.getSample (ch, i), in = input.getSample (ch, i);

                // Fails only on output that is non-finite or beyond ±1 and not bit-identical to
                // the input; memcmp makes a NaN handed back unchanged count as equal, which ==
                // would not.
                if (! (std::isfinite (out) && std::abs (out) <= 1.0f) && std::memcmp (&out, &in, sizeof (float)) != 0)
                {
                    log.fail (step + " (" + setting.describe() + "), instance " + juce::String (hosted.getIndex())
                                  + ", sample " + juce::String (start + i),
                              "output sample " + juce::String (out, 9) + " at channel " + juce::String (ch)
                                  + " (input there " + juce::String (in, 9) + ")");
                    // Returns the output copied up to the block before this one.
                    return output;
                }
            }
        }

        for (int ch = 0; ch < setting.numChannels; ++ch)
            output.copyFrom (ch, start, view, ch, 0, length);

        ++figures.blocks;
        figures.samples += length;
        log.noteProgress();
    }

    return output;
}

void Validation::freshInstances (const Budget& budget)
{
    for (size_t i = 0; i < instances.size() && ! log.hasFailed(); ++i)
    {
        auto& original = *instances[i];
        const auto step = stage ("restoring the state of instance " + juce::String ((int) i) + " into a fresh instance");

        // Settling first lets the saved state include changes the host still held.
        settle (original);

        juce::MemoryBlock saved;
        original.processor().getStateInformation (saved);
        ++figures.stateSaves;

        juce::String error;
        // The decoded original is the reference both for the host's values and for the fresh
        // instance's own save.
        const auto originalState = SavedState::decode (saved, error);

        if (! originalState.has_value())
        {
            log.fail (step, "the original's state: " + error);
            return;
        }

        // Indices from 100 keep fresh instances distinct from the originals, which are numbered 0
        // to 7.
        auto fresh = HostedInstance::load (options.bundle, 100 + (int) i, ranges, error);

        if (fresh == nullptr)
        {
            log.fail (step, "loading a fresh instance: " + error);
            return;
        }

        fresh->processor().setStateInformation (saved.getData(), (int) saved.getSize());
        ++figures.freshRestores;

        // What the host shows for the fresh instance: the restored values.
        for (size_t p = 0; p < ranges.all().size(); ++p)
        {
            // Parameters are paired by position in ranges.all() and in the host list; those the
            // state lacks are not checked, and a tolerance of 1e-6 in normalised units allows for
            // float conversion.
            const auto& parameter = ranges.all()[p];
            const auto restored = originalState->values.find (parameter.id);
            const auto shown = fresh->parameters()[(int) p]->getValue();

            if (restored != originalState->values.end()
                && std::abs (shown - parameter.range.convertTo0to1 ((float) restored->second)) > 1.0e-6f)
            {
                log.fail (step, "after the restore the host shows " + parameter.id + " at " + juce::String (shown, 7)
                                    + " (normalised), the state holds " + juce::String (restored->second, 7));
                return;
            }
        }

        juce::MemoryBlock resaved;
        fresh->processor().getStateInformation (resaved);
        const auto freshState = SavedState::decode (resaved, error);

        if (! freshState.has_value())
        {
            log.fail (step, "the fresh instance's state: " + error);
            return;
        }

        if (const auto differences = freshState->differencesFrom (*originalState); differences.isNotEmpty())
        {
            log.fail (step, "the fresh instance saves other values than it was given: " + differences);
            return;
        }

        // Re-prepared, the original must sound exactly like the fresh instance.
        // Both engines first hear the same tempo, which they keep across a preparation.
        const auto setting = randomSetting();
        const auto soundSeed = random.nextInt64();

        for (auto* h : { &original, fresh.get() })
        {
            if (! prepare (*h, setting, step))
                return;

            juce::AudioBuffer<float> one (setting.numChannels, 1);
            one.clear();
            juce::MidiBuffer midi;
            h->playHead.setPlaying (true);
            h->playHead.setTempo (97.0);

            {
                const juce::ScopedLock sl (h->processor().getCallbackLock());
                h->processor().processBlock (one, midi);
            }

            if (! prepare (*h, setting, step))
                return;
        }

        const int numSamples = (int) samplesFor (budget.freshSeconds, setting);
        // Both renders use the same seed and setting, so any difference comes from the instances
        // themselves.
        const auto heard = renderFixed (original, soundSeed + 7, numSamples, step);
        const auto heardFresh = renderFixed (*fresh, soundSeed + 7, numSamples, step);

        for (int ch = 0; ch < setting.numChannels; ++ch)
        {
            for (int s = 0; s < numSamples; ++s)
            {
                const auto a = heard.getSample (ch, s), b = heardFresh.getSample (ch, s);

                // Bit comparison: NaNs at the same place match, while +0 and -0 differ.
                if (std::memcmp (&a, &b, sizeof (float)) != 0)
                {
                    log.fail (step + " (" + setting.describe() + ")",
                              "the fresh instance sounds different from the re-prepared original: channel " + juce::String (ch)
                                  + ", sample " + juce::String (s) + ": " + juce::String (b, 9) + " instead of " + juce::String (a, 9)
                                  + "\n  state: " + juce::String (saved.getSize()) + " bytes");
                    return;
                }
            }
        }

        log.noteProgress();
    }
}

//==============================================================================
void Validation::audit()
{
    for (auto& hosted : instances)
    {
        const auto step = stage ("checking the parameters of instance " + juce::String (hosted->getIndex()) + " after the run");

        for (auto* parameter : hosted->parameters())
        {
            const auto value = parameter->getValue();

            // Written as a negation so that NaN, which fails every comparison, is caught too.
            if (! (std::isfinite (value) && value >= 0.0f && value <= 1.0f))
            {
                log.fail (step, "the host shows " + parameter->getName (64) + " at " + juce::String (value, 9) + " (normalised)");
                return;
            }
        }

        juce::MemoryBlock saved;
        hosted->processor().getStateInformation (saved);
        ++figures.stateSaves;

        juce::String error;
        const auto state = SavedState::decode (saved, error);

        if (! state.has_value())
        {
            log.fail (step, error);
            return;
        }

        // The decoded state is also checked against the known parameter ranges.
        if (const auto problems = state->problems (ranges); problems.isNotEmpty())
        {
            log.fail (step, "the plug-in holds " + problems);
            return;
        }
    }
}

//==============================================================================
bool Validation::run()
{
    // Start of the run time that report prints.
    startTime = juce::Time::getMillisecondCounter();
    const auto budget = Budget::forRun (options.quick);

    stage ("loading " + options.bundle.getFullPathName());

    // One instance is enough for the first two phases; eightInstances loads the rest.
    if (! loadInstances (1))
        return false;

    struct Phase
    {
        const char* name;
        std::function<void()> body;
    };

    // The order matters: freshInstances and audit go over every instance loaded, which is eight
    // after eightInstances.
    const Phase phases[] {
        { "sweep",           [&] { sweep (budget); } },
        { "falling tempo",   [&] { fallingTempo (budget); } },
        { "eight instances", [&] { eightInstances (budget); } },
        { "fresh instances", [&] { freshInstances (budget); } },
        { "audit",           [&] { audit(); } },
    };

    for (const auto& phase : phases)
    {
        // A failure skips every later phase, and only phases that ran get a time.
        if (log.hasFailed())
            break;

        const auto phaseStart = juce::Time::getMillisecondCounter();
        std::printf ("morvane_validate: %s ...\n", phase.name);
        // Flushed so that progress appears at once when stdout is buffered, e.g. in a pipe.
        std::fflush (stdout);
        phase.body();
        phaseTimes.add (juce::String (phase.name) + " " + seconds (juce::Time::getMillisecondCounter() - phaseStart));
    }

    stage ("shutting down");
    // Same teardown order as the destructor: drivers, then workers, then instances.
    stopBackground();
    workers.clear();
    instances.clear();

    // True only if no phase logged a failure.
    return ! log.hasFailed();
}

juce::String Validation::report() const
{
    const auto& f = figures;
    juce::String r;

    // Run time counts up to this call, not to the end of run.
    r << "  run time: " << seconds (juce::Time::getMillisecondCounter() - startTime)
      << " (" << phaseTimes.joinIntoString (", ") << ")\n"
      << "  blocks: " << (juce::int64) f.blocks << " (" << (juce::int64) f.samples << " samples) at "
      << (juce::int64) f.settings << " preparations; " << (juce::int64) f.mayBeBypassedBlocks << " while the bypass may have been on; "
      << (juce::int64) f.hostileBlocks << " with NaN, infinite or hot input, " << (juce::int64) f.passThroughBlocks
      << " of them handed back unchanged in bypass\n"
      << "  parameter changes: " << (juce::int64) f.parameterChanges << " (" << (juce::int64) f.gestures
      << " gestures), bypass switched " << (juce::int64) f.bypassChanges << " times\n"
      << "  transport: " << (juce::int64) f.tempoChanges << " tempo changes, " << (juce::int64) f.transportChanges
      << " starts and stops, " << (juce::int64) f.tempoFalls << " falls to 20 BPM or below at speed \"1 BAR\" or \"2 BARS\"\n"
      << "  state: " << (juce::int64) f.stateSaves << " saves, " << (juce::int64) f.stateRestores
      << " restores during playback, " << (juce::int64) f.freshRestores << " into fresh instances\n"
      << "  editor: opened " << (juce::int64) f.editorOpens << " times, closed " << (juce::int64) f.editorCloses << " times\n"
      << "  heap on the audio thread (" << AllocationWatch::method() << "), after the first period of each setting:\n"
      << "    by the plug-in's own code: " << ownAllocations (f.captureGrowths) << "\n"
      << "    by JUCE 7.0.5's code" << (options.strict ? " (failing: --strict)" : "")
      << ": the VST3 wrapper's channel-map copy (ClientBufferMapperData::setUpInputChannels) in "
      << (juce::int64) f.channelMapCopies << " blocks; the editor attachments' message posts " << (juce::int64) f.attachmentMessages
      << "; the loader's thread-local blocks " << (juce::int64) f.threadStorage << "\n"
      << "    in first periods: " << (juce::int64) f.warmUpAllocations << " allocations, " << (juce::int64) f.warmUpReleases << " releases\n";

    return r;
}

} // namespace morvane::validate
