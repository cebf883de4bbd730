// The editor, from inside the engine: must not compile.
#include "editor/PluginEditor.h"
#include "engine/SequencerEngine.h"
