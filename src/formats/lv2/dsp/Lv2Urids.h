/*
 * Asks the host for its number for each URI once, in the constructor, and keeps the answers as
 * constants, so that later code recognises atoms by comparing integers. readNumber() and
 * isObject() use those numbers to check an atom's type and size before its contents are touched.
 * Lv2MidiOutput holds a reference to this object, which therefore has to outlive it.
 */
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

/** The host's numbers for every URI the plug-in reads or writes, mapped once at instantiation
    (mapping may lock or allocate in the host, so never in run()). */
struct Lv2Urids
{
    /* The map's function and handle are used during construction and not stored. A new URI needs
       both a member below and an initialiser here, in the order of declaration. */
    explicit Lv2Urids (const LV2_URID_Map& map)
        : atomBlank (map.map (map.handle, LV2_ATOM__Blank))
        , atomObject (map.map (map.handle, LV2_ATOM__Object))
        , atomSequence (map.map (map.handle, LV2_ATOM__Sequence))
        , atomFloat (map.map (map.handle, LV2_ATOM__Float))
        , atomDouble (map.map (map.handle, LV2_ATOM__Double))
        , atomInt (map.map (map.handle, LV2_ATOM__Int))
        , atomLong (map.map (map.handle, LV2_ATOM__Long))
        , atomBool (map.map (map.handle, LV2_ATOM__Bool))
        , atomString (map.map (map.handle, LV2_ATOM__String))
        , atomUrid (map.map (map.handle, LV2_ATOM__URID))
        , midiEvent (map.map (map.handle, LV2_MIDI__MidiEvent))
        , patchSet (map.map (map.handle, LV2_PATCH__Set))
        , patchProperty (map.map (map.handle, LV2_PATCH__property))
        , patchValue (map.map (map.handle, LV2_PATCH__value))
        , timePosition (map.map (map.handle, LV2_TIME__Position))
        , timeFrame (map.map (map.handle, LV2_TIME__frame))
        , timeSpeed (map.map (map.handle, LV2_TIME__speed))
        , timeBar (map.map (map.handle, LV2_TIME__bar))
        , timeBeat (map.map (map.handle, LV2_TIME__beat))
        , timeBeatUnit (map.map (map.handle, LV2_TIME__beatUnit))
        , timeBeatsPerBar (map.map (map.handle, LV2_TIME__beatsPerBar))
        , timeBeatsPerMinute (map.map (map.handle, LV2_TIME__beatsPerMinute))
        , maxBlockLength (map.map (map.handle, LV2_BUF_SIZE__maxBlockLength))
        , nominalBlockLength (map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength))
    {
    }

    /* The numbers are the host's own choice and may differ from one host or run to the next, so
       they must not be saved in a state or compared with literals. */
    const LV2_URID atomBlank, atomObject, atomSequence, atomFloat, atomDouble, atomInt, atomLong,
        atomBool, atomString, atomUrid;
    const LV2_URID midiEvent;
    const LV2_URID patchSet, patchProperty, patchValue;
    const LV2_URID timePosition, timeFrame, timeSpeed, timeBar, timeBeat, timeBeatUnit,
        timeBeatsPerBar, timeBeatsPerMinute;
    const LV2_URID maxBlockLength, nominalBlockLength;

    /** The number an atom of any of the numeric types holds; false for any other atom (or
        none). */
    template <typename Number>
    bool readNumber (const LV2_Atom* atom, Number& out) const
    {
        /* A null atom is an ordinary case: the lookup of an object's fields leaves null for those
           not sent. Whenever false is returned, out keeps the value the caller gave it. */
        if (atom == nullptr)
            return false;
        const void* body = atom + 1;
        /* The body starts right after the atom's header, and its size is checked so that a
           truncated atom is not read past its end. The type decides how the bytes are read and
           Number what they become: a double of 3.9 read into an int32_t gives 3, as the cast drops
           the fraction. A bool shares the int branch because its body is also 32 bits wide. */
        if (atom->type == atomFloat && atom->size >= sizeof (float))
            out = (Number) * static_cast<const float*> (body);
        else if (atom->type == atomDouble && atom->size >= sizeof (double))
            out = (Number) * static_cast<const double*> (body);
        else if ((atom->type == atomInt || atom->type == atomBool) &&
                 atom->size >= sizeof (int32_t))
            out = (Number) * static_cast<const int32_t*> (body);
        else if (atom->type == atomLong && atom->size >= sizeof (int64_t))
            out = (Number) * static_cast<const int64_t*> (body);
        else
            return false;
        return true;
    }

    bool isObject (const LV2_Atom& atom) const
    {
        /* Blank is the older type for an object and has the same body layout, so hosts that still
           send it are understood. The size check makes the object's id and otype readable, which
           Lv2Position::isPosition depends on when it looks at otype. */
        return (atom.type == atomObject || atom.type == atomBlank) &&
               atom.size >= sizeof (LV2_Atom_Object_Body);
    }
};
