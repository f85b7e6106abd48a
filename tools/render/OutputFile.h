#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <memory>
#include <string>

//==============================================================================
/**
    Where the rendered WAV goes, written so that a failure loses nothing.

    The output is named by a path as the user gave it, in bytes (a name need
    not be UTF-8); a relative one is resolved by the system from the working
    folder. The folder it names is opened once and held: every later step is
    taken relative to it, so the length of its path never matters, and what
    was checked is what is written.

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
      place, as cp does. The output's links are walked only then, so a link
      leads where it leads at that moment; the file they end in is opened
      without following a link at the last step, and must be the file the
      walk found. Should that write fail or find another file there, the
      temporary file is kept, and the error says where it is.

    A link is followed only where the system would follow it (walkLinks in
    the source), also where the system's own check is switched off.

    A device or a pipe is written in place, after the whole WAV is complete in
    a nameless temporary file in $TMPDIR or /tmp (its header needs the final
    length, and a pipe cannot seek back to it). So is standard output or error
    named as such (/dev/stdout), through the descriptor this program was
    given, whatever it leads to.

    On a failure and on SIGINT, SIGTERM or SIGHUP nothing is left but a kept
    temporary file the error names; killed outright (SIGKILL) or crashing, the
    program leaves its hidden temporary file beside the output.

    Every call that can fail returns an empty text when it succeeds and the
    reason otherwise, in bytes: the names in it are as given.
*/
class OutputFile
{
public:
    OutputFile();
    ~OutputFile();

    /** Finds what the path names and checks that it can be written, creating
        and changing nothing. */
    std::string check (const std::string& path);

    /** After check: opens what will be written (the target itself only for a
        stream). From here until commit, SIGINT, SIGTERM and SIGHUP remove the
        temporary file before they end the program. */
    std::string open();

    /** A stream for the WAV writer to own; it writes into this object's file,
        which stays open until commit. Writes fail with the reason kept here. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** What went wrong with the first write that failed. */
    std::string getWriteError() const;

    /** Makes the complete WAV the target's content. */
    std::string commit();

    /** The output as messages name it. */
    const std::string& getShownName() const noexcept { return shown; }

    /** Whether the name given, or the one its links lead to, ends in ".wav"
        (in any case). */
    bool namesWavFile() const;

    /** True for a device, a pipe or standard output: written in place. */
    bool isStream() const noexcept { return stream; }

    /** True when what is written to the descriptor would land in the
        output's file: the descriptor the WAV goes through, or one open on the
        same file. A terminal or another character device does not count:
        nothing written there is kept to be read back. Valid after check,
        whatever it found. */
    bool wouldMixWith (int descriptor) const;

    /** A name in a folder held open (in the source alone). */
    struct Place;

private:
    std::string checkFolder (const Place& place) const;
    std::string holdTemporaryFolder();
    bool carryOver (const struct stat& old) const;
    std::string replace();
    std::string writeInPlace();
    std::string keepTemporary (const std::string& why);

    std::string shown;                 // the path given, as messages name it
    std::unique_ptr<Place> given;      // the name given, in its folder
    std::unique_ptr<Place> landing;    // where its links lead, as far as can be told before writing
    std::unique_ptr<Place> temporary;  // the render until commit: beside the landing, or in $TMPDIR for a stream
    int temporaryDescriptor = -1;
    bool replacing = false;            // a file is there to be replaced
    int streamDescriptor = -1;
    bool stream = false;
    int givenDescriptor = -1;          // standard output or error, when the target is one of them
    bool haveIdentity = false;
    dev_t identityDevice {};
    ino_t identityInode {};
    std::string writeError;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
