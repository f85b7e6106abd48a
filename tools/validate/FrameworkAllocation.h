#pragma once

#include "tools/allocation_watch/AllocationWatch.h"

#include <juce_core/juce_core.h>

namespace morvane::validate
{

//==============================================================================
/**
    Heap allocations made on the audio thread by JUCE 7.0.5's code inside the
    plug-in or by the loader, recognised by their exact shape so that they are counted
    and reported apart from the plug-in's own (which fail the run):

    - channelMapCopy: ClientBufferMapperData::setUpInputChannels
      (juce_VST3Common.h) copies each input bus's DynamicChannelMapping by
      value, and with it a std::vector<int> of channel indices, on every process
      call: one int per channel, once per block.
    - threadStorage: the first time a thread runs code of the plug-in that uses
      thread-local storage (JUCE has a few thread_local flags), the dynamic
      loader allocates the thread's block for the module in __tls_get_addr:
      once per thread, as the plug-in is a loaded library.
    - attachmentMessage: while the editor is open, a parameter changed on the
      audio thread (host automation arrives there) reaches the editor's
      ParameterAttachment, which calls triggerAsyncUpdate(); posting the message
      grows the Linux message queue's array, which shrinks again as it drains.

    The framework is Debian's and is not patched here.
*/
class FrameworkAllocation
{
public:
    enum class Kind { none, channelMapCopy, threadStorage, attachmentMessage };

    /** What recorded allocation `index` of the tally is. Allocates. */
    static Kind classify (const HeapTally&, int index, int numChannels);

    /** The call stack of recorded allocation `index`, one frame a line. Allocates. */
    static juce::String describe (const HeapTally&, int index);
};

} // namespace morvane::validate
