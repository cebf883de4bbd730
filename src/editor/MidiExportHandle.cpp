#include "editor/MidiExportHandle.h"
#include "editor/FontCompat.h"

#include <atomic>

#include <unistd.h>

namespace
{
juce::File makeExportFolder()
{
    // One folder per handle, so that two editors never remove each other's clips. A folder is
    // made only at the first drag, so a name picked from what is on disk would be picked again by
    // every editor opened before then, in this process or another: the name carries the process
    // and a count within it.
    static std::atomic<int> handlesMade{0};
    const auto name =
        "editor-" + juce::String ((int)::getpid()) + "-" + juce::String (++handlesMade);
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("larkspur-clips")
        .getChildFile (name);
}

void showFailureAlert (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}
} // namespace

MidiExportHandle::MidiExportHandle (LarkspurAudioProcessor& p)
    : showFailure (showFailureAlert)
    , processor (p)
    , exportFolder (makeExportFolder())
{
    setComponentID ("midiExportHandle");
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip ("Drag the pattern out as a MIDI clip: one resync period (4 bars when resync is "
                "1) at the current tempo, one track per grid's channel, playing the keys held "
                "now, else the last ones played, else C4 (MIDI 48) on every grid. Chance steps "
                "follow the engine's fixed seed: the clip is one possible take.");
}

MidiExportHandle::~MidiExportHandle()
{
    exportFolder.deleteRecursively();
}

void MidiExportHandle::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colours::lightgreen.withAlpha (isMouseOver() ? 0.35f : 0.18f));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colours::lightgreen);
    g.drawRoundedRectangle (area, 3.0f, 1.0f);
    g.setFont (FontCompat::withHeight (10.0f, juce::Font::bold));
    g.drawText ("MIDI", getLocalBounds(), juce::Justification::centred, false);
}

void MidiExportHandle::showFrame (const EditorFrame& frame)
{
    std::vector<int> keys;
    for (const auto& grid : frame.grids)
        if (grid.note >= 0)
            keys.push_back (grid.note);
    if (!keys.empty())
        lastKeys = std::move (keys);
}

PatternExport::Request MidiExportHandle::makeRequest() const
{
    PatternExport::Request request;
    processor.getStateInformation (request.state);
    request.keys = PatternExport::keysPlayingNow (processor);
    if (request.keys.empty())
        request.keys = lastKeys;
    request.tempo = PatternExport::currentTempo (processor);
    request.bars = PatternExport::barsToExport (processor);
    request.soloGrid = processor.soloGrid.load();
    return request;
}

juce::File MidiExportHandle::writeClip()
{
    // A drag that silently carries nothing would leave the musician guessing: the reason is
    // shown as "Export MIDI..." shows it.
    auto written = exportFolder.createDirectory();
    if (written.failed())
        written = juce::Result::fail ("cannot create " + exportFolder.getFullPathName() + ": " +
                                      written.getErrorMessage());
    const auto file = exportFolder.getNonexistentChildFile ("Larkspur pattern", ".mid", false);
    if (written.wasOk())
        written = PatternExport::exportToFile (makeRequest(), file);
    if (written.wasOk())
        return file;
    showFailure ("Export MIDI",
                 "The MIDI clip was not written: " + written.getErrorMessage() + ".");
    return {};
}

void MidiExportHandle::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || e.getDistanceFromDragStart() < 4)
        return;
    dragStarted = true;
    const auto file = writeClip();
    if (file != juce::File())
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({file.getFullPathName()}, false,
                                                                    this);
}

void MidiExportHandle::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
}
