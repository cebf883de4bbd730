#pragma once

#include "ScratchFolder.h"

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>

/** A folder in which writes fail as on a full disk, for checking that a program notices.

    Two ways: a small tmpfs filled up, whose writes fail with ENOSPC, where this system lets the
    tests mount one (root outside a container); and a file size limit (RLIMIT_FSIZE), whose
    writes past it fail with EFBIG in any process, for the same reason a full disk fails them:
    the kernel refuses the bytes. */
class FullDisk
{
public:
    enum class Kind
    {
        fileSizeLimit,
        filledTmpfs
    };

    explicit FullDisk (Kind k)
        : kind (k)
    {
        if (kind == Kind::filledTmpfs &&
            ::mount ("tmpfs", scratch.folder.getFullPathName().toRawUTF8(), "tmpfs", 0,
                     "size=64k") != 0)
            unavailableBecause =
                "cannot mount a tmpfs here: " + juce::String (std::strerror (errno));
        mounted = kind == Kind::filledTmpfs && unavailableBecause.isEmpty();
    }

    ~FullDisk()
    {
        if (mounted)
            ::umount2 (scratch.folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    FullDisk (const FullDisk&) = delete;
    FullDisk& operator= (const FullDisk&) = delete;

    /** Why this kind cannot be had here; empty when it can. */
    juce::String unavailable() const { return unavailableBecause; }

    const ScratchFolder& folder() const { return scratch; }

    /** The system's text for the failure the writes get. */
    juce::String reason() const
    {
        return std::strerror (kind == Kind::filledTmpfs ? ENOSPC : EFBIG);
    }

    /** The folder is full while this lives: no file can grow past a few bytes. */
    class Full
    {
    public:
        explicit Full (const FullDisk& disk)
        {
            if (disk.kind == Kind::filledTmpfs)
            {
                fill (disk.scratch.file ("filler"));
                return;
            }
            // A write past the limit would raise SIGXFSZ, which ends the process; ignored, it
            // makes the write fail instead.
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            ::getrlimit (RLIMIT_FSIZE, &previousLimit);
            rlimit limit = previousLimit;
            limit.rlim_cur = 16;
            limited = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
        }

        ~Full()
        {
            if (limited)
            {
                ::setrlimit (RLIMIT_FSIZE, &previousLimit);
                std::signal (SIGXFSZ, previousHandler);
            }
        }

        Full (const Full&) = delete;
        Full& operator= (const Full&) = delete;

    private:
        static void fill (const juce::File& filler)
        {
            juce::FileOutputStream out (filler);
            const juce::MemoryBlock page (4096, true);
            while (out.write (page.getData(), page.getSize()) && out.getPosition() < (1 << 20))
                out.flush();
        }

        rlimit previousLimit{};
        void (*previousHandler) (int) = SIG_DFL;
        bool limited = false;
    };

private:
    const Kind kind;
    const ScratchFolder scratch;
    juce::String unavailableBecause;
    bool mounted = false;
};
