/*
 * Turns the file type bits of a stat mode into a phrase; a symbolic link shows up only in a mode
 * from lstat.
 */
#include "render/FileKind.h"

#include <sys/stat.h>

juce::String describeFileKind (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISLNK (mode))
        return "a symbolic link";
    if (S_ISCHR (mode))
        return "a character device";
    if (S_ISBLK (mode))
        return "a block device";
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISSOCK (mode))
        return "a socket";
    return "not a regular file";
}
