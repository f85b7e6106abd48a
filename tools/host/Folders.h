#pragma once

#include <cstddef>
#include <string>

//==============================================================================
/*
    Folders the user names, and files written into them, by the bytes of their
    names: the system resolves a relative one from the working folder, as it
    does for the shell. juce::File would read a name as UTF-8 text, and lose or
    merge bytes of one that is not.
*/
namespace morvane::folders
{

/** Makes the folder and any missing folder above it, as mkdir -p does, and
    opens it, so that what is written goes into it wherever the working folder
    moves after: its descriptor, or -1 with the reason in error. */
int openFolder (const std::string& folder, std::string& error);

/** Makes data the content of the file `name` in the open folder, replacing one
    there: written to a hidden file beside it, renamed over it once whole and
    removed if anything fails, so no file there is ever left half-written.
    Empty, or the reason it failed. */
std::string writeFile (int folder, const std::string& name, const void* data, size_t size);

/** folder/name for messages, without a second slash after a folder given with one. */
std::string pathIn (const std::string& folder, const std::string& name);

/** Moves the working folder to "/". JUCE reads the working folder's name as
    UTF-8 (to scan for fonts, to load a VST3 module) and can spin for ever on
    one that is not; call this once every path given has been opened. */
void leaveWorkingFolder();

} // namespace morvane::folders
