// The standalone application: the plug-in's editor with a transport bar and an on-screen
// keyboard (StandaloneContent). Audio and MIDI devices, including the MIDI output that receives
// the sequencer's notes, are chosen in the settings dialog.

#include "plugin/PluginProcessor.h"
#include "standalone/StandaloneContent.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
class StandaloneWindow final : public juce::DocumentWindow
{
public:
    StandaloneWindow (juce::PropertySet* settings, const juce::String& commandLine)
        : DocumentWindow ("Larkspur", juce::Colour (0xff202020),
                          DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    {
        holder = std::make_unique<juce::StandalonePluginHolder> (settings, false);
        setUsingNativeTitleBar (true);
        auto* processor = dynamic_cast<LarkspurAudioProcessor*> (holder->processor.get());
        jassert (processor != nullptr);
        // The holder starts the audio as it makes the processor: the app's transport is given
        // while it is stopped, and the processor is prepared again with it.
        holder->stopPlaying();
        auto& transport = StandaloneContent::giveTransportTo (*processor);
        holder->startPlaying();
        auto* content = new StandaloneContent (
            *processor, transport, [this] { holder->showAudioSettingsDialog(); },
            [this] (const juce::MidiMessage& message)
            {
                auto stamped = message;
                stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
                holder->player.getMidiMessageCollector().addMessageToQueue (stamped);
            });
        setContentOwned (content, true);
        setResizable (false, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
        content->grabKeyboardFocus();
        openStateNamedOn (commandLine);
    }

    ~StandaloneWindow() override
    {
        // Saving needs a live processor. The content then goes while the processor its destructor
        // calls still exists; left to the base class, it would outlive the holder.
        holder->savePluginState();
        clearContentComponent();
        holder.reset();
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }

    // Keys released in another window never reach this one: leaving it releases them.
    void activeWindowStatusChanged() override
    {
        // The cast gives null while there is no content, as during construction or teardown.
        if (!isActiveWindow())
            if (auto* content = dynamic_cast<StandaloneContent*> (getContentComponent()))
                content->releaseComputerKeys();
    }

private:
    /** "Larkspur FILE" opens a saved state (as written by the plug-in's host or by
        larkspur-render --save-state) in place of the last session's. */
    void openStateNamedOn (const juce::String& commandLine)
    {
        // Quoted tokens stay whole but keep their quotes: "my song.bin" is one argument, unquoted
        // below. Arguments after the first are ignored.
        const auto args = juce::StringArray::fromTokens (commandLine, true);
        if (args.isEmpty() || args[0].unquoted().isEmpty())
            return;

        // An absolute path replaces the working directory; a relative one is resolved against it.
        const auto file =
            juce::File::getCurrentWorkingDirectory().getChildFile (args[0].unquoted());
        juce::MemoryBlock data;
        auto* processor = dynamic_cast<LarkspurAudioProcessor*> (holder->processor.get());
        if (file.loadFileAsData (data) && processor != nullptr &&
            processor->restoreState (data.getData(), (int)data.getSize()))
            return;

        const auto message = "Cannot open " + file.getFullPathName() + ": not a Larkspur state.";
        std::cerr << message << "\n";
        // Asynchronous, so the constructor that led here returns without waiting for an answer.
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
        // On Linux the settings are kept in ~/.config/Larkspur.settings.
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
        // The window's destructor puts the plug-in state into the settings, so it must run before
        // they are written to disk.
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override { quit(); }

private:
    // Declared before the window, which holds a plain pointer to these settings, and so destroyed
    // after it.
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

START_JUCE_APPLICATION (LarkspurStandaloneApp)
