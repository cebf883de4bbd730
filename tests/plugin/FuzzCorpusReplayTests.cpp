// Replays the fuzzing corpora through the code paths the fuzz targets exercise. Files named
// "garbage-*" must be refused; every file must be handled without crashing.

#include "ProgramSamples.h"
#include "TestHost.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

namespace
{
// Takes the files directly in the folder, without descending into subfolders. The sort makes the
// replay order the same on each run, since a directory listing has no fixed order.
juce::Array<juce::File> corpus (const char* which)
{
    const auto dir =
        juce::File (LARKSPUR_SOURCE_DIR).getChildFile ("tests/corpus").getChildFile (which);
    auto files = dir.findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

bool isGarbage (const juce::File& f)
{
    return f.getFileName().startsWith ("garbage-");
}
} // namespace

TEST (FuzzCorpusReplay, StateChunks)
{
    const auto files = corpus ("state");
    // Without files the loop below would pass having tested nothing, so an empty or misplaced
    // corpus fails here.
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock chunk;
        ASSERT_TRUE (file.loadFileAsData (chunk));

        // A new processor per file keeps one chunk's settings from leaking into the next, and
        // makes the values read into "before" the starting ones.
        LarkspurAudioProcessor processor (isolatedOptions());
        const auto before = parameterValues (processor);
        processor.setStateInformation (chunk.getData(), (int)chunk.getSize());

        if (isGarbage (file))
        {
            EXPECT_EQ (parameterValues (processor), before);
        }

        // Whatever was accepted saves and restores to the same bytes.
        juce::MemoryBlock saved, again;
        // The comparison is between two saves, not with the file's own bytes, which need not be in
        // the form the processor writes. Garbage files go through it too.
        processor.getStateInformation (saved);
        processor.setStateInformation (saved.getData(), (int)saved.getSize());
        processor.getStateInformation (again);
        EXPECT_EQ (saved, again);
    }
}

TEST (FuzzCorpusReplay, PresetFiles)
{
    const auto files = corpus ("presets");
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto programs = PresetFile::readFile (file);

        if (isGarbage (file))
        {
            EXPECT_FALSE (programs.has_value());
            continue;
        }

        // A file not named as garbage may still be refused; only accepted programs have to survive
        // the round trip through JSON text.
        if (programs.has_value())
        {
            const auto back = PresetFile::parseJsonText (PresetFile::toJsonText (*programs));
            ASSERT_TRUE (back.has_value());
            EXPECT_TRUE (*back == *programs);
        }
    }
}
