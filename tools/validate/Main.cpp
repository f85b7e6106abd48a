#include "tools/allocation_watch/AllocationWatch.h"
#include "tools/host/Folders.h"
#include "tools/validate/FailureLog.h"
#include "tools/validate/Validation.h"
#include "tools/validate/ValidationOptions.h"
#include "tools/validate/Watchdog.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h> // last: its macros (None, Bool) clash with names above

namespace
{
    // Without a window manager the server reports harmless errors (unknown
    // atoms); Xlib's default handler would end the process on the first one.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    // Not installed under a sanitizer, which reports fatal signals itself.
    [[maybe_unused]] void onFatalSignal (int signalNumber)
    {
        morvane::validate::FailureLog::writeCrashNote (signalNumber);
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
}

int main (int argc, char* argv[])
{
    using namespace morvane::validate;

    ValidationOptions options;
    options.bundle = juce::File (MORVANE_VST3_BUNDLE);

    if (std::string error; ! options.parse (morvane::host::CommandLine (argc, argv), error))
    {
        if (error == "usage")
        {
            std::printf ("%s", ValidationOptions::usage().toRawUTF8());
            return 0;
        }

        std::fprintf (stderr, "morvane_validate: %s\n%s", error.c_str(), ValidationOptions::usage().toRawUTF8());
        return 2;
    }

    // Before any line of the run: a report of nothing would hide this.
    if (! options.missingBundle.empty())
    {
        std::fprintf (stderr, "morvane_validate: %s\n", options.missingBundle.c_str());
        return 1;
    }

    if (! options.bundle.exists())
    {
        std::fprintf (stderr, "morvane_validate: no such plug-in: %s\n", options.bundle.getFullPathName().toRawUTF8());
        return 1;
    }

    // Every path given is resolved by now.
    morvane::folders::leaveWorkingFolder();

    if (options.editor && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::fprintf (stderr, "morvane_validate: no X display for the editor: source tools/xvfb.sh first, or pass --no-editor\n");
        return 2;
    }

    // What a JUCEApplication sets up before any window exists: the host's and
    // the plug-in's copies of JUCE both talk to the X server, from several threads.
    XInitThreads();
    XSetErrorHandler (ignoreXError);

    morvane::AllocationWatch::initialise();

   #if ! (defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__))
    for (auto s : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        std::signal (s, onFatalSignal);
   #endif

    std::printf ("morvane_validate: seed %llu (replay with --seed %llu)%s\n  bundle: %s\n",
                 (unsigned long long) options.seed, (unsigned long long) options.seed, options.quick ? ", quick run" : "",
                 options.bundle.getFullPathName().toRawUTF8());
    std::fflush (stdout);

    bool passed = false;

    {
        const juce::ScopedJuceInitialiser_GUI gui;
        FailureLog log (options.seed);
        const Watchdog watchdog (log, options.quick ? 240 : 90);

        Validation validation (options, log);
        passed = validation.run();

        std::printf ("morvane_validate: %s (seed %llu)\n%s", passed ? "passed" : "FAILED",
                     (unsigned long long) options.seed, validation.report().toRawUTF8());

        if (! passed)
            std::printf ("%s\n", log.firstFailure().toRawUTF8());

        std::fflush (stdout);
    }

    return passed ? 0 : 1;
}
