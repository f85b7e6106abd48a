// morvane_snapshot: pictures of the editor for people without a DAW.

#include "processor/MorvaneAudioProcessor.h"
#include "tools/host/Folders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <string>

namespace
{
    // Nonzero exit codes: 1 when the work fails, 2 when the command line is wrong.
    constexpr int exitFailure = 1;
    constexpr int exitUsage = 2;

    const char* const usage =
        "usage: morvane_snapshot <output folder>\n"
        "\n"
        "Paints the plug-in's editor, 800 x 500, into two PNG files in the folder\n"
        "(made if missing; files of the same names are replaced):\n"
        "  editor-default.png  a fresh instance\n"
        "  editor-off.png      the same with \"on\" switched off\n";

    // Paths are printed as the bytes given: juce::String would misread a name that is not UTF-8.
    int fail (int code, const std::string& message)
    {
        std::cerr << "morvane_snapshot: " << message << std::endl;
        return code;
    }

    // Returns an empty string on success, otherwise a message naming the file; a new editor is
    // made each call, so it shows the processor's current parameter values.
    std::string writeSnapshot (MorvaneAudioProcessor& processor, int folder, const std::string& folderName, const std::string& name)
    {
        const auto path = morvane::folders::pathIn (folderName, name);
        // The editor is never put on the screen: it paints straight into an image.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        juce::MemoryOutputStream png;

        if (! juce::PNGImageFormat().writeImageToStream (image, png))
            return "cannot encode the picture for " + path;

        // The file is written through the folder handle opened in main; path serves only the
        // messages.
        if (const auto error = morvane::folders::writeFile (folder, name, png.getData(), png.getDataSize()); ! error.empty())
            return "cannot write " + path + ": " + error;

        return {};
    }
}

int main (int argc, char* argv[])
{
    // Any argument count other than one leaves folder empty, which is rejected below.
    const std::string folder = argc == 2 ? argv[1] : "";

    if (folder == "--help" || folder == "-h")
    {
        std::cout << usage;
        return 0;
    }

    // A folder whose name starts with '-' is still reachable as ./-name.
    if (argc != 2 || folder.empty() || folder[0] == '-')
    {
        std::cerr << usage;
        return exitUsage;
    }

    std::string error;
    // A negative result means failure, with the reason left in error.
    const int output = morvane::folders::openFolder (folder, error);

    if (output < 0)
        return fail (exitFailure, "cannot create the folder " + folder + ": " + error);

    morvane::folders::leaveWorkingFolder();

    // JUCE's GUI support must be running before the processor and its editor are created.
    const juce::ScopedJuceInitialiser_GUI gui;

    MorvaneAudioProcessor processor;

    // error is reused: each snapshot either clears it or returns a message, and main stops at the
    // first message.
    if (error = writeSnapshot (processor, output, folder, "editor-default.png"); ! error.empty())
        return fail (exitFailure, error);

    // Parameter values are normalised, so 0.0 sets "on" to its lowest value, which is off, before
    // the second editor is created.
    processor.parameters.getParameter (onParamID)->setValueNotifyingHost (0.0f);

    if (error = writeSnapshot (processor, output, folder, "editor-off.png"); ! error.empty())
        return fail (exitFailure, error);

    // Both paths are printed on standard output only once both files have been written.
    std::cout << morvane::folders::pathIn (folder, "editor-default.png") << "\n"
              << morvane::folders::pathIn (folder, "editor-off.png") << "\n";
    return 0;
}
