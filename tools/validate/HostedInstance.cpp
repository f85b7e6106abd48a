/*
 * Loads one instance at 44100 Hz and 512 samples, then looks up every parameter the ranges name by
 * id, keeping them in range order with a parallel id list that parameter(id) searches. Loading
 * fails with a reason when any parameter or the bypass is missing. prepare applies a setting and,
 * only when the instance accepts it, updates the stored setting, the capture-growth model and the
 * play head.
 */
#include "tools/validate/HostedInstance.h"

#include "tools/host/BlockRenderer.h"
#include "tools/host/ParameterAccess.h"
#include "tools/host/PluginLoader.h"
#include "tools/validate/ParameterRanges.h"

namespace morvane::validate
{

std::unique_ptr<HostedInstance> HostedInstance::load (const juce::File& bundle, int index,
                                                      const ParameterRanges& ranges, juce::String& error)
{
    // Plain new, as the constructor is private and make_unique could not call it.
    std::unique_ptr<HostedInstance> hosted (new HostedInstance());
    hosted->index = index;
    hosted->instance = morvane::host::loadPlugin (bundle, 44100.0, 512, error);

    if (hosted->instance == nullptr)
        return nullptr;

    for (const auto& p : ranges.all())
    {
        auto* parameter = morvane::host::findParameter (*hosted->instance, p.id);

        if (parameter == nullptr)
        {
            error = "the hosted instance has no parameter \"" + p.id + "\"";
            return nullptr;
        }

        hosted->hostParameters.add (parameter);
        // Same index as hostParameters, which parameter(id) relies on.
        hosted->ids.add (p.id);
    }

    hosted->bypass = hosted->instance->getBypassParameter();

    if (hosted->bypass == nullptr)
    {
        error = "the hosted instance has no bypass parameter";
        return nullptr;
    }

    return hosted;
}

HostedInstance::~HostedInstance() = default;

juce::Result HostedInstance::prepare (const PlaySetting& setting)
{
    const auto result = morvane::host::prepare (*instance, setting.sampleRate, setting.maxBlockSize, setting.numChannels);

    // A rejected setting leaves the previous setting, reserve model and play head as they were.
    if (result.wasOk())
    {
        current = setting;
        // Recomputes the reserve from the engine tempo of this moment and resets the growths
        // excused so far.
        captureGrowth.prepared (setting.sampleRate, setting.numChannels);
        playHead.setSampleRate (setting.sampleRate);
        instance->setPlayHead (&playHead);
    }

    return result;
}

} // namespace morvane::validate
