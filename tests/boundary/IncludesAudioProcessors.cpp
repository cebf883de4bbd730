// A framework module the engine does not build against: must not compile.
#include "engine/SequencerEngine.h"
#include <juce_audio_processors/juce_audio_processors.h>
