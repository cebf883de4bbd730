#pragma once

#include "formats/lv2/dsp/Lv2Urids.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A host's time:Position object, as the sequencer reads a play head's position. */
namespace Lv2Position
{
/** Whether the atom is a time:Position object. */
bool isPosition (const LV2_Atom& atom, const Lv2Urids& urids);

/** The position an object says: time:beatsPerMinute the tempo, time:beat the musical
    position in quarter notes, time:speed other than 0 rolling (absent: standing), time:bar the
    bar count, time:frame the sample position, time:beatsPerBar over time:beatUnit the time
    signature (both or neither). A field the object lacks stays unknown. The same fields are
    read by the framework's LV2 build, whose states and sessions must play alike. */
juce::AudioPlayHead::PositionInfo read (const LV2_Atom_Object& object, const Lv2Urids& urids,
                                        double sampleRate);
} // namespace Lv2Position
