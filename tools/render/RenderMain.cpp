/*
 * The command-line program: it turns the arguments into options, renders once and writes the
 * outputs asked for. main() takes them in a fixed order, MIDI, WAV, picture, state, record, and
 * returns 1 at the first that fails, leaving those already written. Usage and the summary go to
 * standard output, errors and progress to standard error. The exit code is 2 when the arguments
 * cannot be used or there are none.
 */
#include "PianoRoll.h"
#include "RenderOptions.h"
#include "RenderRecord.h"

#include <iostream>

namespace
{
void printSummary (const RenderResult& result, const RenderSettings& settings,
                   const RenderOptions& options)
{
    // 441000 samples at 44100 Hz, for example, print as 10.00 s.
    std::cout << "Rendered " << juce::String ((double)result.numSamples / settings.sampleRate, 2)
              << " s (" << settings.bars << " bars at " << settings.tempo << " BPM, "
              << settings.sampleRate << " Hz, blocks of " << settings.blockSize << ")\n";
    // The count is fixed, so notesPerGrid must hold at least five entries. The number printed is
    // the index itself, from 0.
    for (int g = 0; g < 5; ++g)
        std::cout << "  grid " << g << ": " << result.notesPerGrid[(size_t)g] << " notes\n";
    if (options.midiOut != juce::File())
        std::cout << "MIDI: " << options.midiOut.getFullPathName() << "\n";
    if (options.wavOut != juce::File())
        std::cout << "WAV:  " << options.wavOut.getFullPathName() << "\n";
    if (options.pngOut != juce::File())
        std::cout << "Piano roll: " << options.pngOut.getFullPathName() << "\n";
    if (options.recordOut != juce::File())
        std::cout << "Record: " << options.recordOut.getFullPathName() << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    // Locals are destroyed in reverse order, so being first keeps JUCE set up until the options,
    // the result and any picture are gone.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    // argv[0] is the program's own name. The bytes are read as UTF-8 because a String made
    // straight from a char pointer expects plain ASCII.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;
    if (const auto error = options.parse (args); error.isNotEmpty())
    {
        std::cerr << "larkspur-render: " << error << "\n\n" << RenderOptions::usage();
        return 2;
    }
    if (options.help || args.isEmpty())
    {
        std::cout << RenderOptions::usage();
        return options.help ? 0 : 2;
    }

    // 240 / tempo is the seconds in a bar of four quarter notes: 12 bars at 90 BPM make 32 s,
    // above the 30 s a render must exceed to show a percentage.
    const bool showProgress =
        !options.quiet && options.settings.bars * 240.0 / options.settings.tempo > 30.0;
    const auto result = OfflineRender::run (options.settings,
                                            [&] (double fraction)
                                            {
                                                // \r returns to the start of the line, so each
                                                // percentage overwrites the one before.
                                                if (showProgress)
                                                    std::cerr << "\r"
                                                              << (int)std::lround (fraction * 100.0)
                                                              << " %" << std::flush;
                                            });
    if (showProgress)
        std::cerr << "\n";

    if (result.error.isNotEmpty())
    {
        std::cerr << "larkspur-render: " << result.error << "\n";
        return 1;
    }
    // The first test keeps a default File from reaching the writer when no output was asked for.
    if (options.midiOut != juce::File() &&
        !OfflineRender::writeMidiFile (result, options.settings, options.midiOut))
    {
        std::cerr << "larkspur-render: cannot write " << options.midiOut.getFullPathName() << "\n";
        return 1;
    }
    if (options.wavOut != juce::File() &&
        !OfflineRender::writeWavFile (result, options.settings, options.wavOut))
    {
        std::cerr << "larkspur-render: cannot write " << options.wavOut.getFullPathName() << "\n";
        return 1;
    }
    // The picture is drawn only once the first test has passed, so a run without --png spends no
    // time on it.
    if (options.pngOut != juce::File() &&
        !PianoRoll::writePng (PianoRoll::draw (result, options.settings), options.pngOut))
    {
        std::cerr << "larkspur-render: cannot write " << options.pngOut.getFullPathName() << "\n";
        return 1;
    }
    if (options.stateOut != juce::File() &&
        !options.stateOut.replaceWithData (result.state.getData(), result.state.getSize()))
    {
        std::cerr << "larkspur-render: cannot write " << options.stateOut.getFullPathName() << "\n";
        return 1;
    }
    if (options.recordOut != juce::File())
    {
        RenderRecord record;
        record.spec = result.session;
        record.parameters = result.normalisedParameters;
        record.output = result.midi;
        if (!options.recordOut.replaceWithText (record.toText()))
        {
            std::cerr << "larkspur-render: cannot write " << options.recordOut.getFullPathName()
                      << "\n";
            return 1;
        }
    }
    if (!options.quiet)
        printSummary (result, options.settings, options);
    return 0;
}
