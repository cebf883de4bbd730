#include "FullDisk.h"
#include "render/AtomicFileOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
juce::String pathOf (const juce::File& f)
{
    return f.getFullPathName();
}

struct NodeKind
{
    const char* name;
    // Makes the node at the path; false when this system does not allow it.
    bool (*make) (const juce::File& at, const ScratchFolder& scratch);
};

const NodeKind nodeKinds[] = {
    {"empty folder",
     [] (const juce::File& at, const ScratchFolder&) { return at.createDirectory().wasOk(); }},
    {"FIFO", [] (const juce::File& at, const ScratchFolder&)
     { return ::mkfifo (pathOf (at).toRawUTF8(), 0644) == 0; }},
    {"character device", [] (const juce::File& at, const ScratchFolder&)
     { return ::mknod (pathOf (at).toRawUTF8(), S_IFCHR | 0644, makedev (1, 3)) == 0; }},
    {"symbolic link to a file",
     [] (const juce::File& at, const ScratchFolder& scratch)
     {
         return scratch.file ("linked").replaceWithText ("linked file") &&
                ::symlink (pathOf (scratch.file ("linked")).toRawUTF8(), pathOf (at).toRawUTF8()) ==
                    0;
     }},
    {"dangling symbolic link",
     [] (const juce::File& at, const ScratchFolder& scratch)
     {
         return ::symlink (pathOf (scratch.file ("nowhere")).toRawUTF8(),
                           pathOf (at).toRawUTF8()) == 0;
     }},
};

/** The node's type and device, and its own bytes or link text: what must not change. */
juce::String identityOf (const juce::File& f)
{
    struct stat info;
    if (::lstat (pathOf (f).toRawUTF8(), &info) != 0)
        return "missing";
    juce::String identity = juce::String::toHexString ((int)(info.st_mode & S_IFMT)) + " " +
                            juce::String ((juce::int64)info.st_rdev);
    if (S_ISLNK (info.st_mode))
        identity << " -> " << f.getLinkedTarget().getFullPathName();
    return identity;
}
} // namespace

// Writing over a device, a FIFO, a folder or a link would destroy what the user pointed at by
// mistake; the target is refused and left exactly as it was.
TEST (AtomicFileOutput, RefusesEveryTargetThatIsNotARegularFile)
{
    for (const auto& kind : nodeKinds)
    {
        const ScratchFolder scratch;
        const auto target = scratch.file ("target");
        if (!kind.make (target, scratch))
        {
            std::cout << "[   NOTE   ] cannot make a " << kind.name << " here ("
                      << std::strerror (errno) << "); not checked\n";
            continue;
        }
        const auto before = identityOf (target);
        const auto namesBefore = scratch.names();

        EXPECT_FALSE (AtomicFileOutput::checkTarget (target).isEmpty()) << kind.name;
        const auto written = AtomicFileOutput::writeData (target, "new", 3);
        EXPECT_TRUE (written.failed()) << kind.name;
        EXPECT_TRUE (written.getErrorMessage().contains ("not a regular file"))
            << written.getErrorMessage();
        EXPECT_TRUE (written.getErrorMessage().contains (pathOf (target)));

        EXPECT_EQ (identityOf (target), before) << kind.name;
        EXPECT_EQ (scratch.names(), namesBefore) << kind.name;
        if (scratch.file ("linked").exists())
        {
            EXPECT_EQ (scratch.file ("linked").loadFileAsString(), "linked file");
        }
    }
}

// A regular file is replaced by a rename: a reader never sees it half written, and a hard link
// to the old file keeps the old bytes. The file keeps its permissions; nothing else is left.
TEST (AtomicFileOutput, ReplacesARegularFileWholeKeepingItsPermissions)
{
    const ScratchFolder scratch;
    const auto target = scratch.file ("target.mid");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::chmod (pathOf (target).toRawUTF8(), 0640), 0);
    ASSERT_EQ (::link (pathOf (target).toRawUTF8(), pathOf (scratch.file ("old.mid")).toRawUTF8()),
               0);

    const auto written = AtomicFileOutput::writeData (target, "new bytes", 9);
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

    EXPECT_EQ (target.loadFileAsString(), "new bytes");
    EXPECT_EQ (scratch.file ("old.mid").loadFileAsString(), "old");
    struct stat info;
    ASSERT_EQ (::stat (pathOf (target).toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);
    EXPECT_EQ (scratch.names(), juce::StringArray ({"old.mid", "target.mid"}));

    // A new file is made as any other, and a missing folder says so.
    EXPECT_TRUE (AtomicFileOutput::writeData (scratch.file ("new.mid"), "x", 1).wasOk());
    const auto noFolder = AtomicFileOutput::writeData (scratch.file ("no/such.mid"), "x", 1);
    EXPECT_TRUE (noFolder.getErrorMessage().contains (std::strerror (ENOENT)))
        << noFolder.getErrorMessage();
}

class AtomicFileOutputOnAFullDisk : public ::testing::TestWithParam<FullDisk::Kind>
{
};

// A write that fails part way says why and leaves the old file, not a truncated one.
TEST_P (AtomicFileOutputOnAFullDisk, FailsWithTheSystemsReasonAndKeepsTheOldFile)
{
    const FullDisk disk (GetParam());
    if (disk.unavailable().isNotEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    const auto target = disk.folder().file ("target.wav");
    ASSERT_TRUE (target.replaceWithText ("old"));
    const juce::MemoryBlock bytes (200000, true);

    auto written = juce::Result::ok();
    {
        const FullDisk::Full full (disk);
        written = AtomicFileOutput::writeData (target, bytes.getData(), bytes.getSize());
    }
    ASSERT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().contains (disk.reason())) << written.getErrorMessage();
    EXPECT_TRUE (written.getErrorMessage().contains (pathOf (target)));
    EXPECT_EQ (target.loadFileAsString(), "old");
    auto names = disk.folder().names();
    names.removeString ("filler");
    EXPECT_EQ (names, juce::StringArray ({"target.wav"}));
}

INSTANTIATE_TEST_SUITE_P (
    Kinds, AtomicFileOutputOnAFullDisk,
    ::testing::Values (FullDisk::Kind::fileSizeLimit, FullDisk::Kind::filledTmpfs),
    [] (const auto& testParam)
    { return testParam.param == FullDisk::Kind::fileSizeLimit ? "FileSizeLimit" : "FilledTmpfs"; });

// The last two steps of a write can fail after every byte was written: the flush to disk (an
// I/O error, a disk full at writeback) and the rename (the temporary file gone, say). Either is
// a failed write, and the old file stays.
TEST (AtomicFileOutput, AFailedFlushOrRenameIsAFailedWriteAndTheOldFileStays)
{
    struct Case
    {
        const char* name;
        int syncError;        // 0: the flush works
        bool removeTemporary; // the temporary file vanishes before the rename
        const char* reason;
    };
    const Case cases[] = {
        {"the flush to disk fails", EIO, false, std::strerror (EIO)},
        {"the temporary file is removed", 0, true, std::strerror (ENOENT)},
    };
    for (const auto& c : cases)
    {
        const ScratchFolder scratch;
        const auto target = scratch.file ("target.mid");
        ASSERT_TRUE (target.replaceWithText ("old"));

        AtomicFileOutput::failSyncForTesting (c.syncError);
        const auto written =
            AtomicFileOutput::write (target,
                                     [&] (juce::OutputStream& out)
                                     {
                                         if (c.removeTemporary)
                                             for (const auto& name : scratch.names())
                                                 if (name.startsWith (".target.mid.tmp"))
                                                     scratch.file (name).deleteFile();
                                         return out.writeText ("new", false, false, nullptr);
                                     });
        AtomicFileOutput::failSyncForTesting (0);

        EXPECT_TRUE (written.failed()) << c.name;
        EXPECT_TRUE (written.getErrorMessage().contains (c.reason))
            << c.name << ": " << written.getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), "old") << c.name;
        EXPECT_EQ (scratch.names(), juce::StringArray ({"target.mid"})) << c.name;
    }
}
