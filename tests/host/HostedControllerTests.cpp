// What a VST3 host reads back from the plug-in's edit controller after it has
// written a value, through the VST3 interfaces themselves: the bundle's
// factory, its component and its controller, connected as a host connects
// them. JUCE's hosting keeps values of its own, so it cannot show this.

#include "tests/host/HostTestEnvironment.h"

#include "processor/ParameterSet.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <cmath>
#include <limits>
#include <map>

using namespace Steinberg;

namespace
{
    //==============================================================================
    /** As little of a host as the plug-in asks for: a name. */
    struct TestHost final : Vst::IHostApplication
    {
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            juce::String ("Morvane tests").copyToUTF16 ((juce::CharPointer_UTF16::CharType*) name, sizeof (Vst::String128));
            return kResultOk;
        }

        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
        {
            *obj = nullptr;
            return kResultFalse;
        }

        tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (wanted, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
            {
                *obj = this;
                return kResultOk;
            }

            *obj = nullptr;
            return kNoInterface;
        }

        // Lives as long as the plug-in it hosts.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };

    //==============================================================================
    /** The bundle's component and controller, initialised and connected. */
    struct RawPlugin
    {
        RawPlugin()
        {
            const auto binary = builtBundle().getChildFile ("Contents/x86_64-linux/Morvane.so");

            if (! library.open (binary.getFullPathName()))
            {
                ADD_FAILURE() << "cannot open " << binary.getFullPathName();
                return;
            }

            using ModuleEntry = bool (*) (void*);
            using GetFactory = IPluginFactory* (*)();
            const auto entry = (ModuleEntry) library.getFunction ("ModuleEntry");
            const auto getFactory = (GetFactory) library.getFunction ("GetPluginFactory");

            if (entry == nullptr || getFactory == nullptr || ! entry (library.getNativeHandle()))
            {
                ADD_FAILURE() << "not a VST3 module";
                return;
            }

            factory = getFactory();

            for (int32 i = 0; i < factory->countClasses(); ++i)
            {
                PClassInfo info;
                factory->getClassInfo (i, &info);

                if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                    factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
                else if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
                    factory->createInstance (info.cid, Vst::IEditController::iid, (void**) &controller);
            }

            if (component == nullptr || controller == nullptr)
            {
                ADD_FAILURE() << "no component or no controller";
                return;
            }

            EXPECT_EQ (component->initialize (&host), kResultOk);
            EXPECT_EQ (controller->initialize (&host), kResultOk);

            component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
            controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);

            if (componentPoint == nullptr || controllerPoint == nullptr)
            {
                ADD_FAILURE() << "no connection points";
                return;
            }

            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);

            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controller->getParameterInfo (i, info);
                ids[juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.title))] = info.id;
            }
        }

        ~RawPlugin()
        {
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }

            for (FUnknown* p : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint })
                if (p != nullptr)
                    p->release();

            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }

            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }

            if (factory != nullptr)
                factory->release();

            if (const auto exit = (bool (*)()) library.getFunction ("ModuleExit"))
                exit();
        }

        bool isReady() const { return controllerPoint != nullptr && ids.size() >= 10; }

        Vst::ParamID id (const juce::String& name) const
        {
            const auto found = ids.find (name);
            EXPECT_NE (found, ids.end()) << name.toStdString();
            return found == ids.end() ? 0 : found->second;
        }

        /** The component's state, as a host saves it into its project. */
        juce::MemoryBlock save() const
        {
            IPtr<MemoryStream> stream (new MemoryStream(), false);
            EXPECT_EQ (component->getState (stream), kResultOk);
            return { stream->getData(), (size_t) stream->getSize() };
        }

        /** The restore of a saved project: component first, then the controller. */
        void restore (const juce::MemoryBlock& state)
        {
            IPtr<MemoryStream> stream (new MemoryStream(), false);
            int32 written = 0;
            stream->write (const_cast<void*> (state.getData()), (int32) state.getSize(), &written);
            stream->seek (0, IBStream::kIBSeekSet, nullptr);
            EXPECT_EQ (component->setState (stream), kResultOk);
            stream->seek (0, IBStream::kIBSeekSet, nullptr);

            // JUCE 7.0.5 takes the values over, then answers with the SDK base
            // class's "not implemented".
            controller->setComponentState (stream);
        }

        TestHost host;
        juce::DynamicLibrary library;
        IPluginFactory* factory = nullptr;
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        std::map<juce::String, Vst::ParamID> ids;
    };
}

//==============================================================================
// JUCE 7.0.5's controller stores a host's value as the host wrote it (its
// range check lets NaN through) and gives the processor its own copy; the
// processor's parameter corrects the value for the sound and the saved state,
// but the controller is told only with an edit of the host's own, which would
// be recorded as automation. So until the next restore, or until the value is
// moved in the editor, a host reads back what it wrote. What this pins is what
// the README tells users.
TEST (HostedController, ReadsBackWhatTheHostWroteUntilARestore)
{
    RawPlugin plugin;
    ASSERT_TRUE (plugin.isReady());
    auto& controller = *plugin.controller;

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const struct { const juce::String& name; double written, held; } cases[] {
        { depthParamName,   nan,    1.0 },        // the default, 100
        { inputParamName,   nan,    0.5 },        // the default, 0 dB
        { onParamName,      0.62,   1.0 },        // on
        { speedParamName,   0.333,  6.0 / 19.0 }, // the nearest choice
        { offsetParamName,  0.123456, 0.1235 },   // the nearest 0.01 %
    };

    for (const auto& c : cases)
        controller.setParamNormalized (plugin.id (c.name), c.written);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        const auto readBack = controller.getParamNormalized (plugin.id (c.name));

        if (std::isnan (c.written))
            EXPECT_TRUE (std::isnan (readBack)) << readBack;
        else
            EXPECT_EQ (readBack, c.written);
    }

    // What a host shows for the number is the held value's text.
    const auto text = [&] (const juce::String& name, double value)
    {
        Vst::String128 result {};
        EXPECT_EQ (controller.getParamStringByValue (plugin.id (name), value, result), kResultOk);
        return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) result));
    };

    for (const auto& c : cases)
        EXPECT_EQ (text (c.name, c.written), text (c.name, c.held)) << c.name.toStdString();

    // The saved state holds the corrected values: restored, the controller
    // reports exactly them.
    plugin.restore (plugin.save());

    for (const auto& c : cases)
        EXPECT_NEAR (controller.getParamNormalized (plugin.id (c.name)), c.held, 1.0e-6) << c.name.toStdString();
}
