/*
 * Opens the editor of a randomly chosen instance in its own desktop window at random intervals and
 * deletes it again after a random while, so editors come and go as audio plays. update() drives
 * everything: it first deletes every window whose time is up, then opens one more if an open is
 * due, no failure has been logged and fewer than maxOpen are showing. Each open and close is
 * counted in the run figures, and an editor whose size is not the expected one fails the step but
 * still stays open.
 */
#include "tools/validate/EditorCycler.h"

namespace morvane::validate
{

namespace
{
    // The size every editor must have once created; any other size fails the opening step.
    constexpr int editorWidth = 800, editorHeight = 500;
}

//==============================================================================
struct EditorCycler::OpenEditor
{
    /** The host's window around the editor. */
    class Window final : public juce::DocumentWindow
    {
    public:
        Window (const juce::String& name, juce::AudioProcessorEditor* editor, juce::Point<int> position)
            : juce::DocumentWindow (name, juce::Colours::black, 0, false)
        {
            // The window owns the editor from here, so deleting the window deletes the editor.
            setContentOwned (editor, true);
            setTopLeftPosition (position);
            addToDesktop();
            setVisible (true);
        }

        // Left empty so that only the cycler's own timing ever closes a window.
        void closeButtonPressed() override {}
    };

    HostedInstance* hosted = nullptr;
    std::unique_ptr<Window> window;
    // Millisecond counter value from which update() deletes this entry.
    juce::uint32 closeAt = 0;
};

//==============================================================================
EditorCycler::EditorCycler (juce::int64 seed, FailureLog& l, RunFigures& f)
    : random (seed), log (l), figures (f)
{
}

EditorCycler::~EditorCycler()
{
    // Deletes the windows, and with them the editors, while the instances they point at still
    // exist.
    closeAll();
}

void EditorCycler::setInstances (std::vector<HostedInstance*> newInstances, int maxOpenAtOnce)
{
    closeAll();
    instances = std::move (newInstances);
    maxOpen = maxOpenAtOnce;
}

void EditorCycler::open (HostedInstance& hosted)
{
    const auto step = "opening the editor of instance " + juce::String (hosted.getIndex()) + " while audio plays";
    auto& processor = hosted.processor();

    // An instance whose editor is already showing is passed over without a failure.
    if (processor.getActiveEditor() != nullptr)
        return;

    if (! processor.hasEditor())
    {
        log.fail (step, "the plug-in says it has no editor");
        return;
    }

    auto* editor = processor.createEditorIfNeeded();

    if (editor == nullptr)
    {
        log.fail (step, "the plug-in gave no editor");
        return;
    }

    auto entry = std::make_unique<OpenEditor>();
    entry->hosted = &hosted;
    entry->window = std::make_unique<OpenEditor::Window> ("Morvane " + juce::String (hosted.getIndex()), editor,
                                                         juce::Point<int> (random.nextInt (400), random.nextInt (400)));
    // Stays open 30 to 429 ms, as nextInt (400) yields 0 to 399.
    entry->closeAt = juce::Time::getMillisecondCounter() + 30 + (juce::uint32) random.nextInt (400);

    ++figures.editorOpens;

    if (editor->getWidth() != editorWidth || editor->getHeight() != editorHeight)
        log.fail (step, "the editor is " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight())
                            + ", not " + juce::String (editorWidth) + " x " + juce::String (editorHeight));

    openEditors.push_back (std::move (entry));
}

void EditorCycler::close (size_t index)
{
    // Erasing the unique_ptr deletes the window and its owned editor.
    openEditors.erase (openEditors.begin() + (std::ptrdiff_t) index);
    ++figures.editorCloses;
}

void EditorCycler::update()
{
    const auto now = juce::Time::getMillisecondCounter();

    // Runs backwards so that erasing an entry never shifts one not yet checked.
    for (size_t i = openEditors.size(); i-- > 0;)
        if ((juce::int32) (now - openEditors[i]->closeAt) >= 0)
            close (i);

    // Closing above still happens after a failure; only new opens stop.
    if (instances.empty() || log.hasFailed() || (juce::int32) (now - nextOpen) < 0 || (int) openEditors.size() >= maxOpen)
        return;

    open (*instances[(size_t) random.nextInt ((int) instances.size())]);
    // The next open comes 10 to 159 ms after this one.
    nextOpen = juce::Time::getMillisecondCounter() + 10 + (juce::uint32) random.nextInt (150);
}

void EditorCycler::closeAll()
{
    while (! openEditors.empty())
        close (openEditors.size() - 1);
}

} // namespace morvane::validate
