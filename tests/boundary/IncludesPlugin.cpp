// The plug-in, from inside the engine: must not compile.
#include "engine/SequencerEngine.h"
#include "plugin/PluginProcessor.h"
