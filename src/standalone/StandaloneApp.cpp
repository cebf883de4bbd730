// The standalone application: the plug-in's editor with a transport bar above it (a host would
// otherwise provide the transport) and an on-screen keyboard below it that also follows the
// computer keyboard (the space bar starts and stops). Audio and MIDI devices, including the MIDI
// output that receives the sequencer's notes, are chosen in the settings dialog.

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "render/PatternExport.h"
#include "standalone/TransportBar.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
class StandaloneContent final : public juce::Component, private juce::MidiKeyboardState::Listener
{
public:
    explicit StandaloneContent (juce::StandalonePluginHolder& holderToUse)
        : holder (holderToUse)
    {
        auto* processor = dynamic_cast<LarkspurAudioProcessor*> (holder.processor.get());
        jassert (processor != nullptr && processor->getInternalTransport() != nullptr);

        transportBar = std::make_unique<TransportBar> (*processor->getInternalTransport(), [this]
                                                       { holder.showAudioSettingsDialog(); });
        transportBar->onExportMidi = [this] { exportMidi(); };
        addAndMakeVisible (*transportBar);

        editor.reset (processor->createEditorIfNeeded());
        addAndMakeVisible (*editor);

        keyboardState.addListener (this);
        keyboard.setAvailableRange (36, 96);
        keyboard.setKeyPressBaseOctave (4);
        keyboard.setOctaveForMiddleC (5); // the key names the grids show (60 is C5)
        addAndMakeVisible (keyboard);

        fitToEditor();
    }

    ~StandaloneContent() override
    {
        keyboardState.removeListener (this);
        if (editor != nullptr)
            holder.processor->editorBeingDeleted (editor.get());
    }

    void resized() override
    {
        auto area = getLocalBounds();
        transportBar->setBounds (area.removeFromTop (TransportBar::height));
        keyboard.setBounds (area.removeFromBottom (keyboardHeight));
        keyboard.setKeyWidth ((float)getWidth() / numWhiteKeys); // the keys fill the window
        editor->setTopLeftPosition (area.getPosition());
    }

    // The editor decides its size (its corner resizer and its menu scale it); the window
    // follows.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child == editor.get())
            fitToEditor();
    }

    void grabKeyboard() { keyboard.grabKeyboardFocus(); }

    // The space bar starts and stops the transport; the letter keys play the on-screen keys;
    // undo and redo reach the editor, whichever of its siblings has the focus.
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key != juce::KeyPress::spaceKey)
            return editor != nullptr && editor->keyPressed (key);
        transportBar->togglePlaying();
        return true;
    }

private:
    void fitToEditor()
    {
        setSize (editor->getWidth(), TransportBar::height + editor->getHeight() + keyboardHeight);
    }

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        post (juce::MidiMessage::noteOn (channel, note, velocity));
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        post (juce::MidiMessage::noteOff (channel, note, velocity));
    }

    /** Asks where to save the pattern, as the editor's MIDI tab would drag it out now. */
    void exportMidi()
    {
        auto* larkspurEditor = dynamic_cast<LarkspurAudioProcessorEditor*> (editor.get());
        if (larkspurEditor == nullptr)
            return;
        auto request = larkspurEditor->getContent().getExportHandle().makeRequest();
        chooser = std::make_unique<juce::FileChooser> (
            "Export MIDI",
            juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                .getChildFile ("Larkspur pattern.mid"),
            "*.mid");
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
                if (const auto written = PatternExport::exportToFile (request, file);
                    written.failed())
                    juce::AlertWindow::showMessageBoxAsync (
                        juce::MessageBoxIconType::WarningIcon, "Export MIDI",
                        "The MIDI file could not be written: " + written.getErrorMessage() + ".");
            });
    }

    void post (juce::MidiMessage m)
    {
        m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        holder.player.getMidiMessageCollector().addMessageToQueue (m);
    }

    static constexpr int keyboardHeight = 64;
    static constexpr float numWhiteKeys = 36.0f; // C2 to C7

    juce::StandalonePluginHolder& holder;
    std::unique_ptr<TransportBar> transportBar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard{keyboardState,
                                         juce::MidiKeyboardComponent::horizontalKeyboard};
};

class StandaloneWindow final : public juce::DocumentWindow
{
public:
    StandaloneWindow (juce::PropertySet* settings, const juce::String& commandLine)
        : DocumentWindow ("Larkspur", juce::Colour (0xff202020),
                          DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    {
        holder = std::make_unique<juce::StandalonePluginHolder> (settings, false);
        setUsingNativeTitleBar (true);
        auto* content = new StandaloneContent (*holder);
        setContentOwned (content, true);
        setResizable (false, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
        content->grabKeyboard();
        openStateNamedOn (commandLine);
    }

    ~StandaloneWindow() override
    {
        holder->savePluginState();
        clearContentComponent();
        holder.reset();
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }

    // Whenever the window comes to the front, the computer keyboard plays the on-screen keys.
    void activeWindowStatusChanged() override
    {
        if (isActiveWindow())
            if (auto* content = dynamic_cast<StandaloneContent*> (getContentComponent()))
                content->grabKeyboard();
    }

private:
    /** "Larkspur FILE" opens a saved state (as written by the plug-in's host or by
        larkspur-render --save-state) in place of the last session's. */
    void openStateNamedOn (const juce::String& commandLine)
    {
        const auto args = juce::StringArray::fromTokens (commandLine, true);
        if (args.isEmpty() || args[0].unquoted().isEmpty())
            return;

        const auto file =
            juce::File::getCurrentWorkingDirectory().getChildFile (args[0].unquoted());
        juce::MemoryBlock data;
        auto* processor = dynamic_cast<LarkspurAudioProcessor*> (holder->processor.get());
        if (file.loadFileAsData (data) && processor != nullptr &&
            processor->restoreState (data.getData(), (int)data.getSize()))
            return;

        const auto message = "Cannot open " + file.getFullPathName() + ": not a Larkspur state.";
        std::cerr << message << "\n";
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Larkspur",
                                                message);
    }

    std::unique_ptr<juce::StandalonePluginHolder> holder;
};

class LarkspurStandaloneApp final : public juce::JUCEApplication
{
public:
    LarkspurStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Larkspur";
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return "Larkspur"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        window = std::make_unique<StandaloneWindow> (appProperties.getUserSettings(), commandLine);
    }

    void shutdown() override
    {
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override { quit(); }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

START_JUCE_APPLICATION (LarkspurStandaloneApp)
