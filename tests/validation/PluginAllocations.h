#pragma once

#include <cstddef>

#include <juce_core/juce_core.h>

/** Counts the heap allocations the current thread makes while an instance lives, sorted by who
    asked: code inside the plug-in's shared library (the plug-in and the JUCE wrapper it ships
    with), or anything else (the host's JUCE hosting classes and this program).

    malloc, calloc, realloc, aligned_alloc, posix_memalign and every operator new are replaced in
    this executable; the plug-in's library resolves those names to these definitions, so its
    allocations arrive here too. An allocation belongs to the plug-in when the code that called
    the allocator lies in the plug-in's library, or, for a call from a system library (libstdc++
    building a std::string, say), when the nearest caller below it on the stack that is either the
    plug-in's or this executable's is the plug-in's. Not counted: the dynamic loader's one-off
    allocation of the plug-in's thread-local storage on the first block of a thread. Under a
   sanitizer, which owns malloc, only operator new is counted. */
class PluginAllocations
{
public:
    /** Counts on this thread; `pluginLibrary` is a part of the path of the plug-in's shared
        library as it was loaded (its bundle's name). */
    explicit PluginAllocations (const juce::String& pluginLibrary);
    ~PluginAllocations();

    std::size_t plugin() const;
    std::size_t others() const;
    /** Whether the plug-in's library was found among the loaded objects. */
    bool foundLibrary() const;

    JUCE_DECLARE_NON_COPYABLE (PluginAllocations)
};
