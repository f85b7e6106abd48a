#include "processor/MorvaneAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    bool writeSnapshot (MorvaneAudioProcessor& processor, const juce::File& file)
    {
        // The editor is never put on the screen: it paints straight into an image.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        return stream.openedOk() && png.writeImageToStream (image, stream);
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: morvane_snapshot <output folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI gui;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    MorvaneAudioProcessor processor;
    const auto defaultFile = folder.getChildFile ("editor-default.png");
    const auto offFile = folder.getChildFile ("editor-off.png");

    auto ok = writeSnapshot (processor, defaultFile);

    auto* on = processor.parameters.getParameter (onParamID);
    on->setValueNotifyingHost (0.0f);
    ok = ok && writeSnapshot (processor, offFile);

    if (! ok)
    {
        std::cerr << "cannot write the pictures into " << folder.getFullPathName() << "\n";
        return 1;
    }

    std::cout << defaultFile.getFullPathName() << "\n" << offFile.getFullPathName() << "\n";
    return 0;
}
