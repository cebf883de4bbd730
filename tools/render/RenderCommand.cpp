/*
 * Takes one set of arguments through to written files and an exit code that tells how it ended.
 * The options are parsed first; usage or the parameter list ends the run there. Outputs already
 * known to be impossible are refused next, then the render runs once, and each output asked for is
 * written from that one result before the summary. The options and the result live in run() to the
 * end, because the writers that outputsOf returns only refer to them.
 */
#include "RenderCommand.h"

#include "ParameterList.h"
#include "PianoRoll.h"
#include "RenderOptions.h"
#include "RenderRecord.h"
#include "render/AtomicFileOutput.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
using Writer = std::function<juce::Result (const juce::File&)>;

/** Every output asked for, with what writes it. */
std::vector<std::pair<juce::File, Writer>> outputsOf (const RenderOptions& options,
                                                      const RenderResult& result)
{
    const auto& settings = options.settings;
    // The writers capture by reference, so options and result must outlive the returned list. No
    // work is done yet: the piano roll, for one, is drawn only when its writer is called.
    std::vector<std::pair<juce::File, Writer>> outputs{
        {options.midiOut,
         [&] (const juce::File& f) { return OfflineRender::writeMidiFile (result, settings, f); }},
        {options.wavOut,
         [&] (const juce::File& f) { return OfflineRender::writeWavFile (result, settings, f); }},
        {options.pngOut, [&] (const juce::File& f)
         { return PianoRoll::writePng (PianoRoll::draw (result, settings), f); }},
        {options.stateOut,
         [&] (const juce::File& f) {
             return AtomicFileOutput::writeData (f, result.state.getData(), result.state.getSize());
         }},
        {options.recordOut,
         [&] (const juce::File& f)
         {
             // All four parts come from the result rather than from the options, so that they
             // describe one and the same render.
             RenderRecord record;
             record.spec = result.session;
             record.parameters = OfflineRender::normalisedValues (result.settings);
             record.lanes = OfflineRender::laneValues (result.settings.lanes);
             record.output = result.midi;
             const auto text = record.toText();
             // CR LF, as the record has always been written.
             return AtomicFileOutput::write (f,
                                             [&] (juce::OutputStream& out) {
                                                 return out.writeText (text, false, false, "\r\n");
                                             });
         }},
    };
    // An output that was not asked for is still a default File. Erasing keeps the order of the
    // rest, so with --wav and --record the WAV is written first.
    outputs.erase (std::remove_if (outputs.begin(), outputs.end(),
                                   [] (const auto& o) { return o.first == juce::File(); }),
                   outputs.end());
    return outputs;
}

/** Why an output may not be written, checked before the render so that no time is lost. */
juce::String refusedOutput (const RenderOptions& options)
{
    // The width follows from the settings alone, so it can be judged before there is any picture.
    if (options.pngOut != juce::File())
        if (const auto tooWide = PianoRoll::tooWide (options.settings); tooWide.isNotEmpty())
            return tooWide;
    // The first refusal is returned, and empty text means that every output may be tried. A write
    // can still fail afterwards; run() reports that when it happens.
    for (const auto& file :
         {options.midiOut, options.wavOut, options.pngOut, options.stateOut, options.recordOut})
        if (file != juce::File())
            if (const auto refused = AtomicFileOutput::checkTarget (file); refused.isNotEmpty())
                return refused;
    return {};
}

void printSummary (std::ostream& out, const RenderResult& result, const RenderOptions& options)
{
    const auto& settings = options.settings;
    out << "Rendered " << juce::String ((double)result.numSamples / settings.sampleRate, 2)
        << " s (" << settings.bars << " bars at " << settings.tempo << " BPM, "
        << settings.sampleRate << " Hz, blocks of " << settings.blockSize << ")\n";
    // Grids are numbered from 1 for people, as the editor's rows are.
    for (int g = 0; g < Larkspur::numGrids; ++g)
        out << "  grid " << g + 1 << ": " << result.notesPerGrid[(size_t)g] << " notes\n";
    const std::pair<const char*, juce::File> written[] = {{"MIDI: ", options.midiOut},
                                                          {"WAV:  ", options.wavOut},
                                                          {"Piano roll: ", options.pngOut},
                                                          {"State: ", options.stateOut},
                                                          {"Record: ", options.recordOut}};
    for (const auto& [label, file] : written)
        if (file != juce::File())
            out << label << file.getFullPathName() << "\n";
}
} // namespace

int RenderCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    RenderOptions options;
    if (const auto error = options.parse (args); error.isNotEmpty())
    {
        err << "larkspur-render: " << error << "\n\n" << RenderOptions::usage();
        return 2;
    }
    // Having no arguments prints the usage as --help does, but counts as an error. A bad argument
    // has already returned above, so it wins over --help.
    if (options.help || args.isEmpty())
    {
        out << RenderOptions::usage();
        return options.help ? 0 : 2;
    }
    if (options.listParameters)
    {
        out << ParameterList::describe();
        return 0;
    }
    if (const auto refused = refusedOutput (options); refused.isNotEmpty())
    {
        err << "larkspur-render: " << refused << "\n";
        return 1;
    }

    const auto& settings = options.settings;
    // A bar is four quarter notes, so bars * 4 * 60 / tempo is the length in seconds: 16 bars at
    // 120 BPM make 32 s and show progress, 15 make exactly 30 s and do not.
    const bool showProgress = !options.quiet && settings.bars * 240.0 / settings.tempo > 30.0;
    const auto result = OfflineRender::run (settings,
                                            [&] (double fraction)
                                            {
                                                if (showProgress)
                                                    err << "\r"
                                                        << (int)std::lround (fraction * 100.0)
                                                        << " %" << std::flush;
                                            });
    if (showProgress)
        err << "\n";

    // Returns before the first writer runs, so a failed render replaces no file.
    if (result.error.isNotEmpty())
    {
        err << "larkspur-render: " << result.error << "\n";
        return 1;
    }
    // Warnings appear even with --quiet and leave the exit code alone.
    for (const auto& warning : result.warnings)
        err << "larkspur-render: warning: " << warning << "\n";

    // The first failure ends the run with 1: outputs written before it stay, and those after it
    // are not tried.
    for (const auto& [file, write] : outputsOf (options, result))
        if (const auto written = write (file); written.failed())
        {
            err << "larkspur-render: " << written.getErrorMessage() << "\n";
            return 1;
        }

    if (!options.quiet)
        printSummary (out, result, options);
    return 0;
}
