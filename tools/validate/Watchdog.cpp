/*
 * Runs a background thread that watches the FailureLog's progress value. If that value stays the
 * same for longer than the given number of seconds, it prints the seed and the current stage to
 * stderr and ends the process with status 1. The thread starts in the constructor, and the
 * destructor waits up to 5 s for it to stop.
 */
#include "tools/validate/Watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace morvane::validate
{

Watchdog::Watchdog (FailureLog& l, int seconds)
    : juce::Thread ("morvane_validate watchdog"), log (l), limitSeconds (seconds)
{
    startThread();
}

Watchdog::~Watchdog()
{
    stopThread (5000);
}

void Watchdog::run()
{
    auto lastProgress = log.getProgress();
    auto lastChange = juce::Time::getMillisecondCounter();

    while (! threadShouldExit())
    {
        // Progress is checked every 250 ms, so the exit comes at most about a quarter second after
        // the limit.
        wait (250);

        const auto now = juce::Time::getMillisecondCounter();

        if (const auto progress = log.getProgress(); progress != lastProgress)
        {
            lastProgress = progress;
            lastChange = now;
        }
        else if (now - lastChange > (juce::uint32) limitSeconds * 1000u)
        {
            const auto stage = log.getStage();
            std::fprintf (stderr, "\nmorvane_validate: FAILED (seed %llu, replay with --seed %llu)\n"
                                  "  step: %s\n  saw:  no progress for %d s (a deadlock or a hang)\n",
                          (unsigned long long) log.getSeed(), (unsigned long long) log.getSeed(),
                          stage.toRawUTF8(), limitSeconds);
            // _Exit skips destructors and does not flush streams, so stderr is flushed first; a
            // deadlocked thread then cannot hold up the exit.
            std::fflush (stderr);
            std::_Exit (1);
        }
    }
}

} // namespace morvane::validate
