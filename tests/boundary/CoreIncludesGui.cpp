// A GUI module, from inside the core: must not compile.
#include "core/SequencerCore.h"
#include <juce_gui_basics/juce_gui_basics.h>
