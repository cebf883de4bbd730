// The JUCE modules of the hosting library are compiled from their own sources; this file only
// gives the library a translation unit of its own.
#include <juce_audio_processors/juce_audio_processors.h>
