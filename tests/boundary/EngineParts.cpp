// Everything the engine may include: its own parts, the synth's and the two framework modules.
#include "engine/SequencerEngine.h"
#include "synth/BuiltInSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
