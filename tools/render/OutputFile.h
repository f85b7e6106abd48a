#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <memory>

//==============================================================================
/**
    Where the rendered WAV goes, written so that a failure loses nothing.

    The output is named by an absolute path as the user gave it; the system
    resolves it (links, "..") each time it is used, as it does for the shell.

    A file's render goes to a hidden temporary file beside it (beside where a
    link leads), .morvane_render_<hex>.wav whatever the output is called, and
    becomes the output once complete:
    - by a rename over it, where the new file can stand in for the old one in
      every respect: a new output, made as the system makes any new file there
      (the umask or the folder's default ACL), or a file with one name whose
      owner, group, mode and extended attributes (ACLs among them) the new
      file is given, readable by its owner only until then;
    - otherwise (a symbolic link, a file with other hard links, an owner or
      attribute the new file cannot be given) by writing it into the output in
      place, as cp does. The output is opened by its name only then, so a link
      leads where it leads at that moment. Should that write fail, the
      temporary file is kept, and the error says where it is.

    A link is followed only where the system would follow it (walkLinks in
    the source), also where the system's own check is switched off.

    A device or a pipe is written in place, after the whole WAV is complete in
    a nameless temporary file (its header needs the final length, and a pipe
    cannot seek back to it). So is standard output or error named as such
    (/dev/stdout), through the descriptor this program was given, whatever it
    leads to.

    On a failure and on SIGINT, SIGTERM or SIGHUP nothing is left but a kept
    temporary file the error names; killed outright (SIGKILL) or crashing, the
    program leaves its hidden temporary file beside the output.
*/
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();

    /** Finds what the path names and checks that it can be written, creating
        and changing nothing. */
    juce::Result check (const juce::String& absolutePath);

    /** After check: opens what will be written (the target itself only for a
        stream). From here until commit, SIGINT, SIGTERM and SIGHUP remove the
        temporary file before they end the program. */
    juce::Result open();

    /** A stream for the WAV writer to own; it writes into this object's file,
        which stays open until commit. Writes fail with the reason kept here. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** What went wrong with the first write that failed. */
    juce::String getWriteError() const;

    /** Makes the complete WAV the target's content. */
    juce::Result commit();

    /** For a file, where the name given leads as far as can be told before
        writing (the name itself when it is no link). */
    const juce::String& getLanding() const noexcept { return landing; }

    /** True for a device, a pipe or standard output: written in place. */
    bool isStream() const noexcept { return stream; }

    /** True when what is written to the descriptor would land in the
        output's file: the descriptor the WAV goes through, or one open on the
        same file. A terminal or another character device does not count:
        nothing written there is kept to be read back. Valid after check,
        whatever it found. */
    bool wouldMixWith (int descriptor) const;

private:
    juce::Result checkFolder (const juce::String& file) const;
    bool carryOver (const struct stat& old) const;
    juce::Result replace();
    juce::Result writeInPlace();
    juce::Result keepTemporary (const juce::String& why);

    juce::String given;       // as the user named it
    juce::String landing;     // where its links lead, as far as can be told before writing: the temporary file goes beside it
    juce::String temporary;   // the render until commit
    int temporaryDescriptor = -1;
    bool replacing = false;   // a file is there to be replaced
    int streamDescriptor = -1;
    bool stream = false;
    int givenDescriptor = -1; // standard output or error, when the target is one of them
    bool haveIdentity = false;
    dev_t identityDevice {};
    ino_t identityInode {};
    juce::String writeError;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
