/*
 * Checks who hears about a restore: a host listener on the processor and a parameter listener on
 * every id. A restore that leaves every value as it was must notify neither and must not run
 * parameterChanged, which shows through engine fields set to -1. A restore that changes one value
 * notifies both once, for that parameter alone.
 */
#include "ProcessorState.h"
#include "StateBlock.h"
#include "StateCases.h"

#include <gtest/gtest.h>

using namespace ProcessorState;

namespace
{
    // Records, in order, the index of every parameter the host is told has changed.
    struct HostListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::vector<int> changed;
    };

    struct ParameterListener final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& id, float) override { changed.add (id); }

        juce::StringArray changed;
    };

    /** A processor with settings A, a host and a parameter listener, and engine
        fields that only a run of the processor's parameterChanged would restore. */
    struct Observed
    {
        Observed()
        {
            set (p, settingsA());
            p.addListener (&host);

            for (const auto& id : parameterIDs())
                p.parameters.addParameterListener (id, &listener);

            // Settings A never give these fields -1, so they stay -1 only while parameterChanged
            // does not run.
            p.engine.depth = -1.0f;
            p.engine.speedIndex = -1;
        }

        // Members are destroyed after this body, the listeners before p, so both registrations are
        // removed while the listeners still exist.
        ~Observed()
        {
            for (const auto& id : parameterIDs())
                p.parameters.removeParameterListener (id, &listener);

            p.removeListener (&host);
        }

        bool engineUntouched() const { return p.engine.depth == -1.0f && p.engine.speedIndex == -1; }

        MorvaneAudioProcessor p;
        HostListener host;
        ParameterListener listener;
    };

    juce::MemoryBlock savedA()
    {
        MorvaneAudioProcessor p;
        set (p, settingsA());
        return save (p);
    }
}

TEST (StateNotification, RestoringCurrentValuesNotifiesNobody)
{
    const auto own = savedA();
    const auto text = StateBlock::text (own);

    // Each block here holds settings A's values, at most written in another form. 6e1 and 60.0 are
    // the same number, nan keeps the current value, and a duplicate child matching the current
    // value changes nothing.
    std::vector<StateCase> cases {
        { "values written differently", StateBlock::frame (text.replace ("value=\"60.0\"", "value=\"6e1\"")
                                                               .replace ("value=\"10.0\"", "value=\"10\"")
                                                               .replace ("value=\"0.0\"", "value=\"0.000\"")) },
        { "no children", StateBlock::frame ("<PARAMETERS/>") },
        { "every value not a number", StateBlock::frame (text.replace ("value=\"", "value=\"nan\" was=\"")) },
        { "mix twice, both current", StateBlock::edited (own, "<PARAM id=\"mix\" value=\"60.0\"/>",
                                                         "<PARAM id=\"mix\" value=\"60.0\"/><PARAM id=\"mix\" value=\"60\"/>") },
    };

    // Framing variants of settings A restore A's own values, and ignored blocks restore nothing,
    // so neither kind may notify.
    for (auto& c : StateCases::restoredAsGood (own))
        cases.push_back (std::move (c));

    for (auto& c : StateCases::ignored (own))
        cases.push_back (std::move (c));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Observed o;
        restore (o.p, c.block);

        EXPECT_EQ (o.host.changed.size(), 0u);
        EXPECT_EQ (o.listener.changed, juce::StringArray());
        EXPECT_TRUE (o.engineUntouched());
        EXPECT_EQ (values (o.p), held (settingsA()));
    }
}

TEST (StateNotification, RestoringOneChangedValueNotifiesOnceForIt)
{
    Observed o;
    restore (o.p, StateBlock::edited (savedA(), "<PARAM id=\"mix\" value=\"60.0\"/>", "<PARAM id=\"mix\" value=\"20\"/>"));

    ASSERT_EQ (o.host.changed.size(), 1u);
    // The host hears a parameter index, which must be the index of mix in getParameters.
    EXPECT_EQ (o.p.getParameters()[o.host.changed[0]], o.p.parameters.getParameter ("mix"));
    EXPECT_EQ (o.listener.changed, juce::StringArray ("mix"));

    // parameterChanged copied all ten values into the engine.
    EXPECT_EQ ((float) o.p.engine.mixPercent, 20.0f);
    // Settings A's depth and speed replace the -1 markers, which shows the whole engine was
    // refreshed and not only mix.
    EXPECT_EQ ((float) o.p.engine.depth, 25.5f);
    EXPECT_EQ ((int) o.p.engine.speedIndex, 3);
}
