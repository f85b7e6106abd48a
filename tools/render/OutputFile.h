#pragma once

#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
/**
    Where the rendered WAV goes, written so that nothing is lost on failure.

    A regular file (or a new one) is written beside itself under another name
    and moved over the old file only once complete, so a failed or interrupted
    render leaves the old file as it was and no temporary file behind. A
    symbolic link is written through, as cp does. A device or a pipe is never
    replaced: it is written in place, after the whole WAV is complete in a
    temporary file (its header needs the final length, and a pipe cannot seek
    back to it). So is standard output, through the descriptor this program
    was given, whatever it leads to.
*/
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();

    /** Finds what the path names and checks that it can be written, creating
        and changing nothing. */
    juce::Result check (const juce::File& path);

    /** After check: opens what will be written (the target itself only for a
        stream). From here until commit, SIGINT, SIGTERM and SIGHUP remove the
        temporary file before they end the program. */
    juce::Result open();

    /** A stream for the WAV writer to own; it writes into this object's file,
        which stays open until commit. Writes fail with the reason kept here. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** What went wrong with the first write that failed. */
    juce::String getWriteError() const;

    /** Makes the complete WAV the target's content; on failure the target is
        as it was (a stream may have received part of it). */
    juce::Result commit();

    /** True for a device, a pipe or standard output: written in place. */
    bool isStream() const noexcept { return stream; }

    /** True when the target is this program's standard output or standard
        error, which then must not carry anything else. */
    bool isStandardOutput() const noexcept { return givenDescriptor == 1; }
    bool isStandardError() const noexcept { return givenDescriptor == 2; }

private:
    juce::Result checkFolder() const;

    juce::String given;       // as the user named it
    juce::String target;      // what is written: the file a link names, not the link
    juce::String temporary;   // the render until commit
    int temporaryDescriptor = -1;
    int streamDescriptor = -1;
    bool stream = false;
    int givenDescriptor = -1; // standard output or error, when the target is one of them
    juce::String writeError;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
