/*
 * Keeps the first failure with the seed for replay, counts the rest, and mirrors the current stage
 * into a static buffer that writeCrashNote can print from a signal handler without allocating or
 * locking. setStage must be called for the crash note to name anything beyond the default text.
 */
#include "tools/validate/FailureLog.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace morvane::validate
{

namespace
{
    // A copy of the stage in plain memory, for a signal handler to write.
    char crashNote[768] = "morvane_validate: crashed before the run began\n";
}

FailureLog::FailureLog (juce::uint64 s) : seed (s)
{
    // From construction on, a crash note names the seed.
    setStage ("start");
}

void FailureLog::fail (const juce::String& step, const juce::String& what)
{
    const juce::ScopedLock sl (lock);

    // Every call is counted; only the one that found zero records and prints, so later failures
    // never overwrite the first.
    if (failures.fetch_add (1) > 0)
        return;

    first = "FAILED (seed " + juce::String (seed) + ", replay with --seed " + juce::String (seed) + ")\n"
          + "  step: " + step + "\n"
          + "  saw:  " + what.trimEnd().replace ("\n", "\n        ");

    std::fprintf (stderr, "\nmorvane_validate: %s\n", first.toRawUTF8());
    std::fflush (stderr);
}

juce::String FailureLog::firstFailure() const
{
    const juce::ScopedLock sl (lock);
    return first;
}

void FailureLog::setStage (const juce::String& newStage)
{
    const juce::ScopedLock sl (lock);
    stage = newStage;

    const auto note = "\nmorvane_validate: crashed (seed " + juce::String (seed) + ", replay with --seed "
                    + juce::String (seed) + ") during: " + stage + "\n";
    // The last byte is never written and keeps the zero the array started with, so strlen in
    // writeCrashNote stops inside the buffer; a long stage is cut short.
    note.copyToUTF8 (crashNote, sizeof (crashNote) - 1);
}

juce::String FailureLog::getStage() const
{
    const juce::ScopedLock sl (lock);
    return stage;
}

void FailureLog::writeCrashNote (int signalNumber) noexcept
{
    char number[32];
    const auto length = std::snprintf (number, sizeof (number), "signal %d", signalNumber);
    [[maybe_unused]] auto a = ::write (STDERR_FILENO, crashNote, std::strlen (crashNote));
    // jmax keeps a negative snprintf result from becoming a huge length.
    [[maybe_unused]] auto b = ::write (STDERR_FILENO, number, (size_t) juce::jmax (0, length));
    [[maybe_unused]] auto c = ::write (STDERR_FILENO, "\n", 1);
}

} // namespace morvane::validate
