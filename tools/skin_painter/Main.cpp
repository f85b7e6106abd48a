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
#include "tools/host/Folders.h"

#include <iostream>
#include <string>
#include <vector>

namespace
{
    // A folder named by the user: its descriptor, and its name as given for
    // messages (juce::String would misread a name that is not UTF-8).
    struct Folder
    {
        // Below zero means not opened. previewFolder keeps -1 when no --preview is given, and the
        // write loop tests for that.
        int descriptor = -1;
        std::string name;
    };

    // Writes through the folder's descriptor. Messages show the path built from the folder name as
    // typed, plus the byte count.
    bool writeFile (const Folder& folder, const juce::String& name, const juce::MemoryBlock& data)
    {
        const auto path = morvane::folders::pathIn (folder.name, name.toStdString());

        // An empty block is how PngEncoder::encode reports a picture it refuses, such as one with
        // a pixel that is not opaque.
        if (data.isEmpty())
        {
            std::cerr << "could not encode " << name << std::endl;
            return false;
        }

        if (const auto error = morvane::folders::writeFile (folder.descriptor, name.toStdString(), data.getData(), data.getSize());
            ! error.empty())
        {
            std::cerr << "could not write " << path << ": " << error << std::endl;
            return false;
        }

        std::cout << path << " (" << data.getSize() << " bytes)" << std::endl;
        return true;
    }

    bool writePreview (const Folder& folder, const juce::String& name, const juce::Image& picture)
    {
        // The preview is a stretched copy at window size. It is encoded with JUCE's own PNG writer
        // and carries none of the main files' metadata.
        juce::Image preview (juce::Image::ARGB, PanelLayout::windowWidth, PanelLayout::windowHeight, true);

        {
            juce::Graphics g (preview);
            // The picture is pictureScale times the window in both directions, so stretchToFit
            // only shrinks it and keeps its proportions.
            g.drawImage (picture, preview.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        }

        juce::MemoryOutputStream out;
        juce::PNGImageFormat png;

        if (! png.writeImageToStream (preview, out))
            return false;

        return writeFile (folder, name + " preview.png", out.getMemoryBlock());
    }

    int run (const std::vector<std::string>& args)
    {
        const char* const usage = "usage: morvane_skin_painter <output folder> [--preview <folder>]\n";

        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        {
            std::cout << usage;
            return 0;
        }

        // A folder whose name starts with '-' is still reachable as ./-name.
        if (! (args.size() == 1 || (args.size() == 3 && args[1] == "--preview"))
            || args[0].empty() || args[0][0] == '-' || args.back().empty())
        {
            std::cerr << usage;
            return 2;
        }

        // An empty preview name makes the loop below skip opening that folder.
        Folder outputFolder { -1, args[0] }, previewFolder { -1, args.size() == 3 ? args[2] : std::string() };

        for (auto* folder : { &outputFolder, &previewFolder })
        {
            if (folder->name.empty())
                continue;

            std::string error;
            folder->descriptor = morvane::folders::openFolder (folder->name, error);

            if (folder->descriptor < 0)
            {
                std::cerr << "could not create " << folder->name << ": " << error << std::endl;
                return 1;
            }
        }

        // Both folders are opened before this, and every later write goes through their
        // descriptors.
        morvane::folders::leaveWorkingFolder();

        auto bold = juce::Typeface::createSystemTypefaceFor (SkinPainterData::DMSansBold_ttf,
                                                             (size_t) SkinPainterData::DMSansBold_ttfSize);

        if (bold == nullptr)
        {
            std::cerr << "could not load DM Sans Bold" << std::endl;
            return 1;
        }

        const PanelPainter painter (bold);
        // The panel is painted once and both skins are copies of it, so they can differ only where
        // paintSwitch draws.
        const auto panel = painter.paintPanel (PanelPainter::bottomRowBlue());

        auto skinOn = panel.createCopy();
        painter.paintSwitch (skinOn, true);

        auto skinOff = panel.createCopy();
        painter.paintSwitch (skinOff, false);

        // The mock-up is a separate panel with a darker bottom-row blue, the switch lit and the
        // pointers drawn on.
        auto mockup = painter.paintPanel (PanelPainter::mockupBottomRowBlue());
        painter.paintSwitch (mockup, true);
        painter.paintPointers (mockup);

        const std::pair<juce::String, const juce::Image*> pictures[] = {
            { "Morvane Skin On",  &skinOn },
            { "Morvane Skin Off", &skinOff },
            { "Morvane Mockup",   &mockup },
        };

        // Each name becomes the file name and the title inside that file's XMP packet.
        for (const auto& [name, image] : pictures)
        {
            // The first failure ends the run with status 1; files written before it are left in
            // place.
            if (! writeFile (outputFolder, name + ".png", PngEncoder::encode (*image, PngEncoder::makeXmpPacket (name))))
                return 1;

            if (previewFolder.descriptor >= 0 && ! writePreview (previewFolder, name, *image))
                return 1;
        }

        return 0;
    }
}

int main (int argc, char* argv[])
{
    // Skips the program name. When argc is 0 the list is empty, so run prints the usage and
    // returns 2.
    const auto result = run ({ argv + (argc > 0 ? 1 : 0), argv + argc });

    // The font and typeface caches are shutdown-deleted singletons.
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
