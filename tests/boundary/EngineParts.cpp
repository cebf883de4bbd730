// Everything the engine may include: its own parts, the model's, the synth's and the two
// framework modules.
#include "engine/SequencerEngine.h"
#include "model/Settings.h"
#include "model/StateChunk.h"
#include "synth/BuiltInSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
