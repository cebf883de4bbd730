// The standalone application: the plug-in's editor with a transport bar above it (a host would
// otherwise provide the transport) and an on-screen keyboard below it that also follows the
// computer keyboard. Audio and MIDI devices, including the MIDI output that receives the
// sequencer's notes, are chosen in the settings dialog.

#include "engine/PluginProcessor.h"
#include "standalone/TransportBar.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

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
        addAndMakeVisible (*transportBar);

        editor.reset (processor->createEditorIfNeeded());
        addAndMakeVisible (*editor);

        keyboardState.addListener (this);
        keyboard.setAvailableRange (36, 96);
        keyboard.setKeyPressBaseOctave (4);
        addAndMakeVisible (keyboard);

        setSize (editor->getWidth(), TransportBar::height + editor->getHeight() + keyboardHeight);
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
        editor->setBounds (area);
    }

    void grabKeyboard() { keyboard.grabKeyboardFocus(); }

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        post (juce::MidiMessage::noteOn (channel, note, velocity));
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        post (juce::MidiMessage::noteOff (channel, note, velocity));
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
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard{keyboardState,
                                         juce::MidiKeyboardComponent::horizontalKeyboard};
};

class StandaloneWindow final : public juce::DocumentWindow
{
public:
    explicit StandaloneWindow (juce::PropertySet* settings)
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
    }

    ~StandaloneWindow() override
    {
        holder->savePluginState();
        clearContentComponent();
        holder.reset();
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }

private:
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

    void initialise (const juce::String&) override
    {
        window = std::make_unique<StandaloneWindow> (appProperties.getUserSettings());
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
