#pragma once

#include "tools/validate/FailureLog.h"
#include "tools/validate/HostedInstance.h"
#include "tools/validate/RunFigures.h"

#include <vector>

namespace morvane::validate
{

//==============================================================================
/**
    A user opening and closing the plug-in's window while audio plays: each
    open asks the hosted instance for its editor, puts it in a window on the
    desktop (which is when the plug-in attaches its view), leaves it there for a
    while with the message loop running, and deletes it again.

    Message thread only: update() is called from the loop that pumps messages.
*/
class EditorCycler
{
public:
    EditorCycler (juce::int64 seed, FailureLog&, RunFigures&);
    ~EditorCycler();

    /** Closes every window first. */
    void setInstances (std::vector<HostedInstance*>, int maxOpenAtOnce);

    /** Opens or closes a window when one is due. */
    void update();

    void closeAll();

private:
    struct OpenEditor;

    void open (HostedInstance&);
    void close (size_t index);

    juce::Random random;
    FailureLog& log;
    RunFigures& figures;

    std::vector<HostedInstance*> instances;
    std::vector<std::unique_ptr<OpenEditor>> openEditors;
    int maxOpen = 1;
    juce::uint32 nextOpen = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorCycler)
};

} // namespace morvane::validate
