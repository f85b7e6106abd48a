// morvane_snapshot: pictures of the editor for people without a DAW.

#include "processor/MorvaneAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    constexpr int exitFailure = 1;
    constexpr int exitUsage = 2;

    const char* const usage =
        "usage: morvane_snapshot <output folder>\n"
        "\n"
        "Paints the plug-in's editor, 800 x 500, into two PNG files in the folder\n"
        "(made if missing; files of the same names are replaced):\n"
        "  editor-default.png  a fresh instance\n"
        "  editor-off.png      the same with \"on\" switched off\n";

    int fail (int code, const juce::String& message)
    {
        std::cerr << "morvane_snapshot: " << message << std::endl;
        return code;
    }

    juce::Result writeSnapshot (MorvaneAudioProcessor& processor, const juce::File& file)
    {
        // The editor is never put on the screen: it paints straight into an image.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        // Written beside the file and moved over it when complete.
        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
        juce::MemoryOutputStream png;

        if (! juce::PNGImageFormat().writeImageToStream (image, png))
            return juce::Result::fail ("cannot encode the picture for " + file.getFullPathName());

        {
            juce::FileOutputStream stream (temporary.getFile());

            if (stream.openedOk())
            {
                stream.write (png.getData(), png.getDataSize());
                stream.flush();
            }

            if (stream.getStatus().failed())
                return juce::Result::fail ("cannot write " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage());
        }

        if (! temporary.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("cannot replace " + file.getFullPathName());

        return juce::Result::ok();
    }
}

int main (int argc, char* argv[])
{
    if (argc == 2 && (juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h"))
    {
        std::cout << usage;
        return 0;
    }

    // A folder whose name starts with '-' is still reachable as ./-name.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0')
    {
        std::cerr << usage;
        return exitUsage;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (folder.existsAsFile())
        return fail (exitFailure, "cannot create the folder " + folder.getFullPathName() + ": a file of that name exists");

    if (const auto created = folder.createDirectory(); created.failed())
        return fail (exitFailure, "cannot create the folder " + folder.getFullPathName() + ": " + created.getErrorMessage());

    const juce::ScopedJuceInitialiser_GUI gui;

    MorvaneAudioProcessor processor;
    const auto defaultFile = folder.getChildFile ("editor-default.png");
    const auto offFile = folder.getChildFile ("editor-off.png");

    if (const auto written = writeSnapshot (processor, defaultFile); written.failed())
        return fail (exitFailure, written.getErrorMessage());

    processor.parameters.getParameter (onParamID)->setValueNotifyingHost (0.0f);

    if (const auto written = writeSnapshot (processor, offFile); written.failed())
        return fail (exitFailure, written.getErrorMessage());

    std::cout << defaultFile.getFullPathName() << "\n" << offFile.getFullPathName() << "\n";
    return 0;
}
