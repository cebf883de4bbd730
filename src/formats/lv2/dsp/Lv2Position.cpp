/*
 * Recognises a time:Position atom and turns its fields into a play head position. isPosition() has
 * to accept the atom before read() is given it as an object, since read() does not check the type
 * itself. Each field goes through Lv2Urids::readNumber, so a host may send it as any of the
 * numeric atom types.
 */
#include "formats/lv2/dsp/Lv2Position.h"

#include <lv2/atom/util.h>

namespace Lv2Position
{
bool isPosition (const LV2_Atom& atom, const Lv2Urids& urids)
{
    return urids.isObject (atom) &&
           reinterpret_cast<const LV2_Atom_Object&> (atom).body.otype == urids.timePosition;
}

juce::AudioPlayHead::PositionInfo read (const LV2_Atom_Object& object, const Lv2Urids& urids,
                                        double sampleRate)
{
    const LV2_Atom *frame = nullptr, *speed = nullptr, *bar = nullptr, *beat = nullptr,
                   *beatUnit = nullptr, *beatsPerBar = nullptr, *bpm = nullptr;
    // A key the object lacks leaves its pointer null, which readNumber answers with false. The
    // final 0 ends the argument list.
    lv2_atom_object_get (&object, urids.timeFrame, &frame, urids.timeSpeed, &speed, urids.timeBar,
                         &bar, urids.timeBeat, &beat, urids.timeBeatUnit, &beatUnit,
                         urids.timeBeatsPerBar, &beatsPerBar, urids.timeBeatsPerMinute, &bpm, 0);

    juce::AudioPlayHead::PositionInfo info;
    float numerator = 0.0f;
    int32_t denominator = 0;
    // The numerator is read as a float and cut to a whole number, so 3.5 beats per bar over 4 is
    // reported as 3/4.
    if (urids.readNumber (beatsPerBar, numerator) && urids.readNumber (beatUnit, denominator))
        info.setTimeSignature (
            juce::AudioPlayHead::TimeSignature{(int)numerator, (int)denominator});

    if (float tempo = 0.0f; urids.readNumber (bpm, tempo))
        info.setBpm ((double)tempo);
    if (double ppq = 0.0; urids.readNumber (beat, ppq))
        info.setPpqPosition (ppq);
    float rate = 0.0f;
    // A negative speed counts as playing too, as only zero or an unreadable value means stopped.
    info.setIsPlaying (urids.readNumber (speed, rate) && rate != 0.0f);
    if (int64_t bars = 0; urids.readNumber (bar, bars))
        info.setBarCount (bars);
    if (int64_t sample = 0; urids.readNumber (frame, sample))
    {
        info.setTimeInSamples (sample);
        // Frame 96000 at a sample rate of 48000 gives 2 seconds.
        info.setTimeInSeconds ((double)sample / sampleRate);
    }
    return info;
}
} // namespace Lv2Position
