// Everything the core may include: its own parts, the engine's and the synth's, and the two
// framework modules.
#include "core/ExternalMidiSink.h"
#include "core/OwnTransport.h"
#include "core/SequencerCore.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
