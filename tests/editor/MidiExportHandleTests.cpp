#include "TestHost.h"
#include "editor/MidiExportHandle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace
{
// The drag writes its clip into a temporary folder first; when that folder cannot be made, the
// musician is told why instead of a drag that carries nothing.
TEST (MidiExportHandle, AClipThatCannotBeWrittenIsReportedWithTheSystemsReason)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    MidiExportHandle handle (processor);
    juce::StringArray reports;
    handle.showFailure = [&reports] (const juce::String& title, const juce::String& message)
    { reports.add (title + ": " + message); };

    const auto folder = handle.getExportFolder();
    ASSERT_TRUE (folder.create().wasOk()); // a file where the folder should go
    EXPECT_EQ (handle.writeClip(), juce::File());

    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].startsWith ("Export MIDI: The MIDI clip was not written"))
        << reports[0];
    EXPECT_TRUE (reports[0].contains (folder.getFullPathName())) << reports[0];
    EXPECT_TRUE (reports[0].contains (std::strerror (EEXIST))) << reports[0];
    folder.deleteFile();

    // Once the folder can be made, the clip is written and nothing more is reported.
    const auto written = handle.writeClip();
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (reports.size(), 1);
}

// Editors opened before any drag (two plug-in instances, or a host and the standalone) each get
// a folder of their own: one never writes into, or removes, the other's clips.
TEST (MidiExportHandle, HandlesMadeBeforeAnyDragHaveFoldersOfTheirOwn)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    MidiExportHandle first (processor), second (processor);
    EXPECT_NE (first.getExportFolder(), second.getExportFolder());
    EXPECT_EQ (first.getExportFolder().getParentDirectory(),
               second.getExportFolder().getParentDirectory());
}
} // namespace
