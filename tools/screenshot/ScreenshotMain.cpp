// Renders the editor to a PNG without a display, optionally after running the sequencer for a
// while with held keys, so that the rows show playing steps, sounding notes and the arrows.

#include "OfflineRender.h"
#include "ScreenshotOptions.h"
#include "Typefaces.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "render/AtomicFileOutput.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{

// The tool never reads or writes the user's preset file.
LarkspurAudioProcessor::Options isolatedProcessorOptions (const juce::File& folder)
{
    LarkspurAudioProcessor::Options options;
    options.midiDevices = MidiOutputDevices::createNoDevices();
    options.presetFile = folder.getChildFile ("none").getChildFile ("LarkspurPresets.json");
    options.bundledPresetFile =
        folder.getChildFile ("nobundle").getChildFile ("LarkspurPresets.json");
    return options;
}

void run (LarkspurAudioProcessor& processor, OfflineTransport& playHead,
          const ScreenshotOptions& options)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;

    processor.setPlayHead (&playHead);
    processor.prepareToPlay (playHead.rate, blockSize);

    // The keys go in while the transport stands still, as a player would hold them before
    // pressing play.
    for (const auto note : options.keys)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);
    processor.processBlock (audio, midi);

    playHead.playing = options.seconds > 0.0;
    const auto total = (juce::int64) (options.seconds * playHead.rate);
    while (playHead.sample < total)
    {
        const auto n = (int)juce::jmin<juce::int64> (blockSize, total - playHead.sample);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);
        midi.clear();
        processor.processBlock (block, midi);
        playHead.sample += n;
    }
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    ScreenshotOptions options;
    if (const auto error = options.parse (args); error.isNotEmpty())
    {
        std::cerr << "larkspur-screenshot: " << error << "\n\n" << ScreenshotOptions::usage();
        return 2;
    }
    if (options.help)
    {
        std::cout << ScreenshotOptions::usage();
        return 0;
    }
    if (const auto refused = AtomicFileOutput::checkTarget (options.out); refused.isNotEmpty())
    {
        std::cerr << "larkspur-screenshot: " << refused << "\n";
        return 1;
    }

    // A picture without its text is no picture of the editor.
    if (const auto noText = Typefaces::whyNoText(); noText.isNotEmpty())
    {
        std::cerr << "larkspur-screenshot: " << noText << "\n";
        return 1;
    }

    const juce::TemporaryFile scratch;
    OfflineTransport playHead;
    auto processor =
        std::make_unique<LarkspurAudioProcessor> (isolatedProcessorOptions (scratch.getFile()));

    // The same check as the render tool's: a value outside a parameter's range is refused.
    if (const auto error = OfflineRender::applyParameters (*processor, options.parameters);
        error.isNotEmpty())
    {
        std::cerr << "larkspur-screenshot: " << error << "\n";
        return 2;
    }
    for (const auto& [address, value] : options.lanes)
        processor->setLaneValue (address.lane, address.grid, address.step, value);
    run (*processor, playHead, options);

    processor->setEditorScale (options.scale);
    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor->createEditor());
    if (auto* ours = dynamic_cast<LarkspurAudioProcessorEditor*> (editor.get()))
        for (int view = 0; view < LaneView::count; ++view)
            if (LaneView::name ((LaneView::Id)view).equalsIgnoreCase (options.laneView))
                ours->getContent().setLaneView ((LaneView::Id)view);

    // Let the editor's timer show a few frames: the playing step, the notes' names.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor.reset();
    processor->setPlayHead (nullptr);

    const auto written = AtomicFileOutput::write (
        options.out, [&] (juce::OutputStream& out)
        { return juce::PNGImageFormat().writeImageToStream (image, out); });
    if (written.failed())
    {
        std::cerr << "larkspur-screenshot: " << written.getErrorMessage() << "\n";
        return 1;
    }
    std::cout << "Wrote " << options.out.getFullPathName() << " (" << image.getWidth() << " x "
              << image.getHeight() << ")\n";
    return 0;
}
