#include "standalone/StandaloneContent.h"

#include "render/PatternExport.h"

StandaloneContent::StandaloneContent (LarkspurAudioProcessor& p, InternalTransport& transport,
                                      std::function<void()> showSettings,
                                      std::function<void (const juce::MidiMessage&)> play)
    : processor (p)
    , playNote (std::move (play))
{
    jassert (processor.getOwnTransport() == &transport);
    transportBar = std::make_unique<TransportBar> (transport, std::move (showSettings));
    transportBar->onExportMidi = [this] { exportMidi(); };
    transportBar->gridsRunning = [this]
    { return EngineSnapshot::get (processor.getSnapshot().hostPlaying); };
    addAndMakeVisible (*transportBar);

    editor.reset (dynamic_cast<LarkspurAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    jassert (editor != nullptr);
    editor->setSurroundingHeight (surroundingHeight);
    addAndMakeVisible (*editor);

    keyboardState.addListener (this);
    keyboard.setAvailableRange (36, 96);
    keyboard.setKeyPressBaseOctave (4);
    keyboard.setOctaveForMiddleC (5); // the key names the grids show (60 is C5)
    // The window takes the computer keys for the keyboard (keyStateChanged below): with the
    // focus of its own, the keyboard would drop every held key whenever a click moved it.
    keyboard.setWantsKeyboardFocus (false);
    keyboard.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (keyboard);

    setWantsKeyboardFocus (true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    fitToEditor();
}

InternalTransport& StandaloneContent::giveTransportTo (LarkspurAudioProcessor& processor)
{
    auto transport = std::make_unique<InternalTransport>();
    auto& given = *transport;
    processor.adoptOwnTransport (std::move (transport));
    return given;
}

StandaloneContent::~StandaloneContent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    keyboardState.removeListener (this);
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());
}

void StandaloneContent::resized()
{
    // A window manager may give the window another size than asked for (openbox maps it at
    // the size it was created with); the editor decides the size, so it is asked for again.
    if (juce::Point<int> (getWidth(), getHeight()) != wantedSize() && refitsLeft > 0)
    {
        --refitsLeft;
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<StandaloneContent> (this)]
            {
                if (safe != nullptr)
                    safe->fitToEditor();
            });
    }
    else if (juce::Point<int> (getWidth(), getHeight()) == wantedSize())
    {
        refitsLeft = maxRefits;
    }

    // The bar and the keyboard keep their 100 % layout and are drawn at the editor's scale.
    const auto scale = editor->getScale();
    const auto barHeight = juce::roundToInt ((float)TransportBar::height * scale);
    transportBar->setBounds (0, 0, LarkspurAudioProcessorEditor::windowWidth, TransportBar::height);
    transportBar->setTransform (juce::AffineTransform::scale (scale));
    editor->setTopLeftPosition (0, barHeight);
    keyboard.setBounds (0, 0, LarkspurAudioProcessorEditor::windowWidth, keyboardHeight);
    keyboard.setKeyWidth ((float)LarkspurAudioProcessorEditor::windowWidth / numWhiteKeys);
    keyboard.setTransform (juce::AffineTransform::scale (scale).translated (
        0.0f, (float)(barHeight + editor->getHeight())));
}

// The editor decides its size (its corner resizer and its menu scale it); the window follows.
void StandaloneContent::childBoundsChanged (juce::Component* child)
{
    if (child == editor.get())
        fitToEditor();
}

juce::Point<int> StandaloneContent::wantedSize() const
{
    const auto scale = editor->getScale();
    const auto surround = juce::roundToInt ((float)TransportBar::height * scale) +
                          juce::roundToInt ((float)keyboardHeight * scale);
    return {editor->getWidth(), editor->getHeight() + surround};
}

void StandaloneContent::fitToEditor()
{
    const auto size = wantedSize();
    setSize (size.x, size.y);
    resized(); // also when only the scale changed
}

bool StandaloneContent::keyPressed (const juce::KeyPress& key)
{
    // The space bar starts and stops the transport; undo and redo reach the editor, whichever
    // control has the focus.
    if (key == juce::KeyPress::spaceKey)
    {
        transportBar->togglePlaying();
        return true;
    }
    return editor->keyPressed (key);
}

void StandaloneContent::globalFocusChanged (juce::Component* focused)
{
    // A window manager hands the focus to the window itself, whose keys never pass through
    // this content: taking it over lets the computer keys play before any click.
    if (focused != nullptr && focused != this && focused == getTopLevelComponent())
        grabKeyboardFocus();
}

bool StandaloneContent::keyStateChanged (bool isKeyDown)
{
    // Reached from whichever control has the focus, unless it used the key itself (a text
    // field does); the keyboard compares the keys down now with those it holds.
    return keyboard.keyStateChanged (isKeyDown);
}

void StandaloneContent::releaseComputerKeys()
{
    // Changing the channel makes the keyboard release what it holds; the channel stays 1.
    keyboard.setMidiChannel (2);
    keyboard.setMidiChannel (1);
}

void StandaloneContent::handleNoteOn (juce::MidiKeyboardState*, int channel, int note,
                                      float velocity)
{
    playNote (juce::MidiMessage::noteOn (channel, note, velocity));
}

void StandaloneContent::handleNoteOff (juce::MidiKeyboardState*, int channel, int note,
                                       float velocity)
{
    playNote (juce::MidiMessage::noteOff (channel, note, velocity));
}

void StandaloneContent::exportMidi()
{
    auto request = editor->getContent().getExportHandle().makeRequest();
    const auto folder = PatternExport::exportFolder (
        juce::File::getSpecialLocation (juce::File::userMusicDirectory),
        juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    chooser = std::make_unique<juce::FileChooser> (
        "Export MIDI", folder.getChildFile ("Larkspur pattern.mid"), "*.mid");
    const auto chooserFlags = juce::FileBrowserComponent::saveMode |
                              juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync (
        chooserFlags,
        [request = std::move (request)] (const juce::FileChooser& chosen)
        {
            const auto picked = chosen.getResult();
            if (picked == juce::File())
                return;
            const auto file = picked.withFileExtension (".mid");
            // The writer's message names the file and the system's reason.
            if (const auto written = PatternExport::exportToFile (request, file); written.failed())
                juce::AlertWindow::showMessageBoxAsync (
                    juce::MessageBoxIconType::WarningIcon, "Export MIDI",
                    "The MIDI file was not written: " + written.getErrorMessage() + ".");
        });
}
