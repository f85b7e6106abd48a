// Draws the plug-in's panel pictures into a folder:
//
//     morvane_skin_painter <output folder> [--preview <folder>]
//
// The output is byte-for-byte reproducible; resources/ holds the committed
// copies. --preview also writes each picture at window size, scaled the way the
// editor scales it, for looking at.

#include "PanelPainter.h"
#include "PngEncoder.h"
#include "SkinPainterData.h"

#include <iostream>

namespace
{
    bool writeFile (const juce::File& file, const juce::MemoryBlock& data)
    {
        if (data.isEmpty())
        {
            std::cerr << "could not encode " << file.getFileName() << std::endl;
            return false;
        }

        if (! file.replaceWithData (data.getData(), data.getSize()))
        {
            std::cerr << "could not write " << file.getFullPathName() << std::endl;
            return false;
        }

        std::cout << file.getFullPathName() << " (" << data.getSize() << " bytes)" << std::endl;
        return true;
    }

    bool writePreview (const juce::File& folder, const juce::String& name, const juce::Image& picture)
    {
        juce::Image preview (juce::Image::ARGB, PanelLayout::windowWidth, PanelLayout::windowHeight, true);

        {
            juce::Graphics g (preview);
            g.drawImage (picture, preview.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        }

        juce::MemoryOutputStream out;
        juce::PNGImageFormat png;

        if (! png.writeImageToStream (preview, out))
            return false;

        return writeFile (folder.getChildFile (name + " preview.png"), out.getMemoryBlock());
    }

    int run (const juce::StringArray& args)
    {
        const char* const usage = "usage: morvane_skin_painter <output folder> [--preview <folder>]\n";

        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        {
            std::cout << usage;
            return 0;
        }

        // A folder whose name starts with '-' is still reachable as ./-name.
        if ((args.size() != 1 && ! (args.size() == 3 && args[1] == "--preview")) || args[0].startsWithChar ('-'))
        {
            std::cerr << usage;
            return 2;
        }

        const auto outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
        const auto previewFolder = args.size() == 3 ? juce::File::getCurrentWorkingDirectory().getChildFile (args[2])
                                                    : juce::File();

        for (const auto& folder : { outputFolder, previewFolder })
            if (folder != juce::File() && ! folder.createDirectory())
            {
                std::cerr << "could not create " << folder.getFullPathName() << std::endl;
                return 1;
            }

        auto bold = juce::Typeface::createSystemTypefaceFor (SkinPainterData::DMSansBold_ttf,
                                                             (size_t) SkinPainterData::DMSansBold_ttfSize);

        if (bold == nullptr)
        {
            std::cerr << "could not load DM Sans Bold" << std::endl;
            return 1;
        }

        const PanelPainter painter (bold);
        const auto panel = painter.paintPanel (PanelPainter::bottomRowBlue());

        auto skinOn = panel.createCopy();
        painter.paintSwitch (skinOn, true);

        auto skinOff = panel.createCopy();
        painter.paintSwitch (skinOff, false);

        auto mockup = painter.paintPanel (PanelPainter::mockupBottomRowBlue());
        painter.paintSwitch (mockup, true);
        painter.paintPointers (mockup);

        const std::pair<juce::String, const juce::Image*> pictures[] = {
            { "Morvane Skin On",  &skinOn },
            { "Morvane Skin Off", &skinOff },
            { "Morvane Mockup",   &mockup },
        };

        for (const auto& [name, image] : pictures)
        {
            if (! writeFile (outputFolder.getChildFile (name + ".png"),
                             PngEncoder::encode (*image, PngEncoder::makeXmpPacket (name))))
                return 1;

            if (previewFolder != juce::File() && ! writePreview (previewFolder, name, *image))
                return 1;
        }

        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const auto result = run (args);

    // The font and typeface caches are shutdown-deleted singletons.
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
