// The device code of the external port, from inside the core: must not compile (the core sends
// to it through ExternalMidiSink).
#include "core/SequencerCore.h"
#include "port/MidiProcessor.h"
