#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

//==============================================================================
/**
    Where the rendered WAV goes, written so that nothing is lost on failure.

    A regular file (or a new one) is written beside itself under another name
    and moved over the old file only once complete, so a failed render leaves
    the old file as it was. A device or a pipe is never replaced: it is written
    in place, after the whole WAV is complete in a temporary file (its header
    needs the final length, and a pipe cannot seek back to it). So is
    standard output, whatever it leads to.
*/
class OutputFile
{
public:
    enum class Kind
    {
        file,   // regular, or does not exist yet
        stream, // a device, a pipe, a socket, or standard output
        folder
    };

    /** What the path names now, following symbolic links. */
    static Kind kindOf (const juce::File& target);

    OutputFile() = default;
    ~OutputFile();

    /** Opens what will be written (the target itself only for a stream). */
    juce::Result open (const juce::File& target);

    /** A stream for the WAV writer to own; it writes into this object's file,
        which stays open until commit. Writes fail with the reason kept here. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** What went wrong with the first write that failed. */
    juce::String getWriteError() const;

    /** Makes the complete WAV the target's content; on failure the target is
        as it was (a stream may have received part of it). */
    juce::Result commit();

    /** True when the target is this program's standard output, which then
        must not carry anything else. */
    bool isStandardOutput() const noexcept { return standardOutput; }

private:
    juce::Result fail (const juce::String& what, int error);

    juce::File target;
    Kind kind = Kind::file;
    std::optional<juce::TemporaryFile> temporary;
    int temporaryDescriptor = -1;
    int streamDescriptor = -1;
    bool standardOutput = false;
    juce::String writeError;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
