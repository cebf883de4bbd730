#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** What a file that is not a regular one is, for the messages that refuse it ("a folder",
    "a FIFO", ...), from its stat mode. */
juce::String describeFileKind (mode_t mode);
