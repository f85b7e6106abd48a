#include "tools/validate/ParameterAutomation.h"

#include <thread>

namespace morvane::validate
{

ParameterAutomation::ParameterAutomation (juce::int64 seed, FailureLog& l, RunFigures& f)
    : juce::Thread ("automation"), random (seed), log (l), figures (f)
{
}

ParameterAutomation::~ParameterAutomation()
{
    stop();
}

void ParameterAutomation::setInstances (std::vector<HostedInstance*> newInstances)
{
    jassert (! isThreadRunning());
    instances = std::move (newInstances);
}

void ParameterAutomation::start()
{
    if (! instances.empty())
        startThread();
}

void ParameterAutomation::stop()
{
    stopThread (-1);
}

void ParameterAutomation::pause()
{
    // Up to half a millisecond: many changes land inside one block, many blocks see none.
    std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (500)));
}

void ParameterAutomation::moveParameter (HostedInstance&, juce::AudioProcessorParameter& parameter)
{
    auto set = [&] (float value)
    {
        parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
        ++figures.parameterChanges;
    };

    switch (random.nextInt (10))
    {
        case 0:
        case 1:
            set (random.nextBool() ? 0.0f : 1.0f);
            break;

        case 2:
        case 3:
        {
            // A drawn sweep inside a change gesture, as from a knob or a lane.
            parameter.beginChangeGesture();
            ++figures.gestures;

            auto value = parameter.getValue();
            const auto step = (random.nextFloat() - 0.5f) * 0.05f;

            for (int n = 5 + random.nextInt (60); --n >= 0 && ! threadShouldExit();)
            {
                value = juce::jlimit (0.0f, 1.0f, value + step);
                set (value);

                if (random.nextInt (4) == 0)
                    pause();
            }

            parameter.endChangeGesture();
            break;
        }

        default:
            set (random.nextFloat());
            break;
    }
}

void ParameterAutomation::switchBypass (HostedInstance& hosted)
{
    // Short episodes now and then (otherwise the same "off" again), so that
    // most blocks reach the plug-in's own processing.
    const bool bypassed = hosted.bypassTracker.getTarget() != HostedInstance::BypassTracker::on && random.nextInt (25) == 0;

    HostedInstance::BypassTracker::Change change (hosted.bypassTracker);

    if (bypassed)
        hosted.bypassTracker.switchingOnThroughHost();

    hosted.bypassParameter().setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
    change.setTarget (bypassed ? HostedInstance::BypassTracker::on : HostedInstance::BypassTracker::off);
    ++figures.bypassChanges;
}

void ParameterAutomation::run()
{
    while (! threadShouldExit() && ! log.hasFailed())
    {
        auto& hosted = *instances[(size_t) random.nextInt ((int) instances.size())];
        const auto& parameters = hosted.parameters();

        // Bypass now and then, and when it is on (also from a restored state), off again soon.
        const bool bypassOn = hosted.bypassTracker.getTarget() != HostedInstance::BypassTracker::off;

        if (random.nextInt (bypassOn ? 40 : 800) == 0)
            switchBypass (hosted);
        else
            moveParameter (hosted, *parameters[random.nextInt (parameters.size())]);

        pause();
    }
}

} // namespace morvane::validate
