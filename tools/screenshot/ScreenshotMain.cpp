// Renders the editor to a PNG without a display, optionally after running the sequencer for a
// while with held keys, so that the rows show playing steps, sounding notes and the arrows.

#include "RenderOptions.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{

struct Options
{
    juce::File out{juce::File::getCurrentWorkingDirectory().getChildFile ("screenshot.png")};
    juce::Array<int> keys;
    juce::StringPairArray settings;
    juce::StringArray settingOrder;
    double seconds = 0.0;
    float scale = 1.0f;
};

juce::String usage()
{
    return "Usage: larkspur-screenshot [options]\n"
           "  --out FILE.png      where to write the picture (default screenshot.png)\n"
           "  --keys \"C5 E5 G5\"   keys held on the MIDI input, named as the editor names them\n"
           "                      (C5 = MIDI note 60), or note numbers\n"
           "  --set ID=VALUE      a parameter by identifier and plain value, e.g. --set block00=1\n"
           "                      (repeatable)\n"
           "  --config FILE       the keys and settings of a larkspur-render options file, e.g.\n"
           "                      examples/example.args\n"
           "  --seconds N         run the sequencer with the transport playing for N seconds "
           "first\n"
           "  --scale F           the editor's size, 1 (1212 x 276) to 2\n";
}

juce::String parse (const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i];
        if (arg == "--help" || arg == "-h")
            return "help";
        if (i + 1 >= args.size())
            return "missing value after " + arg;
        const auto value = args[++i];

        if (arg == "--out")
            options.out = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--keys")
        {
            for (const auto& name : juce::StringArray::fromTokens (value, " ,", ""))
            {
                const auto note = parseNoteName (name);
                if (note < 0)
                    return "not a note: " + name;
                options.keys.addIfNotAlreadyThere (note);
            }
        }
        else if (arg == "--set")
        {
            if (!value.containsChar ('='))
                return "--set needs ID=VALUE, got " + value;
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            options.settings.set (id, value.fromFirstOccurrenceOf ("=", false, false).trim());
            options.settingOrder.addIfNotAlreadyThere (id);
        }
        else if (arg == "--config")
        {
            RenderOptions render;
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            if (const auto error = render.parse ({"--config", file.getFullPathName()});
                error.isNotEmpty())
                return error;
            for (const auto note : render.settings.heldKeys)
                options.keys.addIfNotAlreadyThere (note);
            for (const auto& [id, plain] : render.settings.parameters)
            {
                options.settings.set (id, juce::String (plain));
                options.settingOrder.addIfNotAlreadyThere (id);
            }
        }
        else if (arg == "--scale")
        {
            options.scale = value.getFloatValue();
            if (options.scale < 1.0f || options.scale > 2.0f)
                return "--scale must be between 1 and 2";
        }
        else if (arg == "--seconds")
        {
            options.seconds = value.getDoubleValue();
            if (options.seconds < 0.0 || options.seconds > 3600.0)
                return "--seconds must be between 0 and 3600";
        }
        else
            return "unknown option " + arg;
    }
    return {};
}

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

juce::String applySettings (LarkspurAudioProcessor& processor, const Options& options)
{
    for (const auto& id : options.settingOrder)
    {
        auto* param =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters().getParameter (id));
        if (param == nullptr)
            return "no parameter " + id;

        const auto text = options.settings[id];
        auto plain = text.getFloatValue();
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
            choice != nullptr && choice->choices.contains (text))
            plain = (float)choice->choices.indexOf (text);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }
    return {};
}

void run (LarkspurAudioProcessor& processor, OfflineTransport& playHead, const Options& options)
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

    Options options;
    if (const auto error = parse (args, options); error.isNotEmpty())
    {
        if (error == "help")
        {
            std::cout << usage();
            return 0;
        }
        std::cerr << "larkspur-screenshot: " << error << "\n\n" << usage();
        return 2;
    }

    const juce::TemporaryFile scratch;
    OfflineTransport playHead;
    auto processor =
        std::make_unique<LarkspurAudioProcessor> (isolatedProcessorOptions (scratch.getFile()));

    if (const auto error = applySettings (*processor, options); error.isNotEmpty())
    {
        std::cerr << "larkspur-screenshot: " << error << "\n";
        return 2;
    }
    run (*processor, playHead, options);

    processor->setEditorScale (options.scale);
    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor->createEditor());

    // Let the editor's timer show a few frames: the playing step, the notes' names.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor.reset();
    processor->setPlayHead (nullptr);

    options.out.deleteFile();
    juce::FileOutputStream stream (options.out);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
    {
        std::cerr << "larkspur-screenshot: cannot write " << options.out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "Wrote " << options.out.getFullPathName() << " (" << image.getWidth() << " x "
              << image.getHeight() << ")\n";
    return 0;
}
