#include "tools/validate/StateShuttle.h"

#include "tools/validate/SavedState.h"

namespace morvane::validate
{

StateShuttle::StateShuttle (juce::int64 seed, const ParameterRanges& r, FailureLog& l, RunFigures& f)
    : juce::Thread ("state"), random (seed), ranges (r), log (l), figures (f)
{
}

StateShuttle::~StateShuttle()
{
    jassert (! isThreadRunning());
    stopThread (-1);
}

void StateShuttle::setInstances (std::vector<HostedInstance*> newInstances)
{
    jassert (! isThreadRunning());
    instances = std::move (newInstances);
}

void StateShuttle::start()
{
    if (! instances.empty())
        startThread();
}

void StateShuttle::run()
{
    constexpr size_t keptSaves = 8;

    while (! threadShouldExit() && ! log.hasFailed())
    {
        wait (2 + random.nextInt (40));

        if (threadShouldExit())
            break;

        auto& hosted = *instances[(size_t) random.nextInt ((int) instances.size())];
        const auto step = "saving the state of instance " + juce::String (hosted.getIndex()) + " during playback";

        juce::MemoryBlock saved;
        hosted.processor().getStateInformation (saved);
        ++figures.stateSaves;

        juce::String error;
        const auto state = SavedState::decode (saved, error);

        if (! state.has_value())
        {
            log.fail (step, error);
            break;
        }

        if (const auto problems = state->problems (ranges); problems.isNotEmpty())
        {
            log.fail (step, "the saved state holds " + problems);
            break;
        }

        if (recentSaves.size() == keptSaves)
            recentSaves.erase (recentSaves.begin() + random.nextInt ((int) keptSaves));

        recentSaves.push_back (std::move (saved));

        if (random.nextInt (3) != 0)
        {
            auto& target = *instances[(size_t) random.nextInt ((int) instances.size())];
            const auto& chosen = recentSaves[(size_t) random.nextInt ((int) recentSaves.size())];
            const auto chosenState = SavedState::decode (chosen, error);

            // JUCE's hosting keeps a change it has not yet handed to the plug-in
            // across a restore: a switch to "on" made just before may still win.
            const bool queuedOn = target.bypassTracker.mayHaveQueuedOn();
            HostedInstance::BypassTracker::Change change (target.bypassTracker);
            change.setTarget (! chosenState.has_value() || ! chosenState->bypass.has_value() ? HostedInstance::BypassTracker::unknown
                              : *chosenState->bypass ? HostedInstance::BypassTracker::on
                              : queuedOn             ? HostedInstance::BypassTracker::unknown
                                                     : HostedInstance::BypassTracker::off);
            target.processor().setStateInformation (chosen.getData(), (int) chosen.getSize());
            ++figures.stateRestores;

            // The plug-in asks the host to re-read every value, which JUCE's hosting
            // does later on the message thread, overwriting what automation set in
            // between: the restore is over once the message thread got that far.
            auto reached = std::make_shared<juce::WaitableEvent>();
            juce::MessageManager::callAsync ([reached] { reached->signal(); });

            while (! reached->wait (20) && ! threadShouldExit()) {}
            }
    }
}

} // namespace morvane::validate
