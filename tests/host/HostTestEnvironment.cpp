#include "tests/host/HostTestEnvironment.h"

namespace
{
    /** JUCE's message manager for the whole run: the VST3 hosting needs one,
        and every instance a test loads is gone before it shuts down. */
    class JuceRuntime final : public ::testing::Environment
    {
    public:
        void SetUp() override     { runtime = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override  { runtime.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> runtime;
    };

    [[maybe_unused]] auto* const juceRuntime = ::testing::AddGlobalTestEnvironment (new JuceRuntime);
}
