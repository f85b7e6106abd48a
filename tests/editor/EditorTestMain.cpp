#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h> // last: its macros (None, Bool) clash with names above

namespace
{
    // Without a window manager the server reports harmless errors (unknown atoms);
    // Xlib's default handler would end the process on the first one.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // What a JUCEApplication sets up before any window exists; a test has none.
    XInitThreads();
    XSetErrorHandler (ignoreXError);

    const juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
