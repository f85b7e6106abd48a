#include "StateCheck.h"

#include <cstdio>

// Runs every file of the given corpus folders through the fuzzer's check, so
// that each seed and each past finding stays covered in ordinary builds.
int main (int argc, char** argv)
{
    int numFiles = 0, numFailures = 0;

    for (int a = 1; a < argc; ++a)
    {
        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[a]));
        auto files = folder.findChildFiles (juce::File::findFiles, false);
        files.sort();

        for (const auto& file : files)
        {
            juce::MemoryBlock block;

            if (! file.loadFileAsData (block))
            {
                std::fprintf (stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }

            ++numFiles;

            if (const auto failure = StateCheck::check (block.getData(), block.getSize()); failure.isNotEmpty())
            {
                ++numFailures;
                std::fprintf (stderr, "%s: %s\n", file.getFileName().toRawUTF8(), failure.toRawUTF8());
            }
        }
    }

    std::printf ("%d corpus files, %d failures\n", numFiles, numFailures);
    return numFiles > 0 && numFailures == 0 ? 0 : 1;
}
