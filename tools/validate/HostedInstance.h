#pragma once

#include "tools/host/HostPlayHead.h"
#include "tools/validate/CaptureGrowth.h"
#include "tools/validate/PlaySetting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace morvane::validate
{

class ParameterRanges;

//==============================================================================
/**
    One loaded instance of the bundle and what the run keeps beside it: its play
    head, its current setting, what its engine must have reserved, and what its
    bypass may be at any moment.
*/
class HostedInstance
{
public:
    /** Message thread. nullptr with the reason in error when the bundle does not load
        or does not publish the parameters the ranges name, or no bypass. */
    static std::unique_ptr<HostedInstance> load (const juce::File& bundle, int index,
                                                 const ParameterRanges&, juce::String& error);
    ~HostedInstance();

    /** Message thread, while no block runs. */
    juce::Result prepare (const PlaySetting&);

    juce::AudioPluginInstance& processor() noexcept     { return *instance; }
    const PlaySetting& setting() const noexcept         { return current; }
    int getIndex() const noexcept                       { return index; }

    /** The host's parameters in the order of the ranges, then the wrapper's bypass. */
    const juce::Array<juce::AudioProcessorParameter*>& parameters() const noexcept { return hostParameters; }
    juce::AudioProcessorParameter& parameter (const juce::String& id) const { return *hostParameters[ids.indexOf (id)]; }
    juce::AudioProcessorParameter& bypassParameter() const noexcept { return *bypass; }

    morvane::host::HostPlayHead playHead;
    CaptureGrowth captureGrowth;

    //==============================================================================
    /**
        Whether the wrapper may be passing blocks through unprocessed. Every
        writer of the bypass (automation, state restore) wraps its change in a
        Change. JUCE's hosting delivers some changes late and out of order (its
        controller path still applies an older value while the transport is
        stopped; a restore's re-read of all values lands later on the message
        thread), so the bypass counts as possibly on while it is on or unknown
        (a restore whose state the run could not read), while it changes, and
        for a while after.
    */
    class BypassTracker
    {
    public:
        enum Target { off, on, unknown };

        // JUCE's hosting hands values to the controller at 60 Hz; leave room for a busy machine.
        // ThreadSanitizer slows the message thread that delivers them many times over: a change
        // has been seen to land more than 500 ms late there.
       #if defined (__SANITIZE_THREAD__)
        static constexpr juce::uint32 lateDeliveryMs = 5000;
       #else
        static constexpr juce::uint32 lateDeliveryMs = 500;
       #endif

        Target getTarget() const noexcept   { return (Target) target.load(); }

        bool mayBeOn() const noexcept
        {
            return target.load() != off || writers.load() > 0
                || juce::Time::getMillisecondCounter() - lastNotOff.load() < lateDeliveryMs;
        }

        /** Call before switching to "on" through the host's parameter, which the
            host hands to the plug-in with its next block. */
        void switchingOnThroughHost() noexcept  { lastQueuedOn = juce::Time::getMillisecondCounter(); }

        /** Whether such a switch may still wait for that block: a state restored
            meanwhile does not cancel it, it lands after. */
        bool mayHaveQueuedOn() const noexcept
        {
            return juce::Time::getMillisecondCounter() - lastQueuedOn.load() < lateDeliveryMs;
        }

        class Change
        {
        public:
            explicit Change (BypassTracker& t) : tracker (t), before (t.target.load())  { ++tracker.writers; }

            ~Change()
            {
                if (before != off || tracker.target.load() != off)
                    tracker.lastNotOff = juce::Time::getMillisecondCounter();

                --tracker.writers;
            }

            void setTarget (Target t) noexcept  { tracker.target = (int) t; }

        private:
            BypassTracker& tracker;
            const int before;
            JUCE_DECLARE_NON_COPYABLE (Change)
        };

    private:
        std::atomic<int> writers { 0 };
        std::atomic<int> target { off };
        std::atomic<juce::uint32> lastNotOff { 0 };
        std::atomic<juce::uint32> lastQueuedOn { 0 };
    };

    BypassTracker bypassTracker;

private:
    HostedInstance() = default;

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::Array<juce::AudioProcessorParameter*> hostParameters;
    juce::StringArray ids;
    juce::AudioProcessorParameter* bypass = nullptr;
    PlaySetting current;
    int index = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedInstance)
};

} // namespace morvane::validate
