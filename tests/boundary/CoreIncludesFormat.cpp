// A host format's code, from inside the core: must not compile.
#include "core/SequencerCore.h"
#include "formats/lv2/Lv2PresetBundle.h"
