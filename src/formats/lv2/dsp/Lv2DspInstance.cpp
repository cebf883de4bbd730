#include "formats/lv2/dsp/Lv2DspInstance.h"

#include "formats/lv2/dsp/Lv2Position.h"
#include "presets/PresetFile.h"
#include "presets/ProgramBank.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace
{
const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

/** The longest block the host says it will run (maxBlockLength, else nominalBlockLength), or
    0 when it says neither. */
int announcedBlockLength (const LV2_Options_Option* options, const Lv2Urids& urids)
{
    int longest = 0, nominal = 0;
    for (auto* o = options; o != nullptr && o->key != 0; ++o)
    {
        if (o->context != LV2_OPTIONS_INSTANCE || o->value == nullptr)
            continue;
        int64_t length = 0;
        const LV2_Atom header{o->size, o->type};
        // The option's value is an atom's body: read it through an atom of its own.
        alignas (8) unsigned char atom[sizeof (LV2_Atom) + sizeof (int64_t)]{};
        if (o->size > sizeof (int64_t))
            continue;
        std::memcpy (atom, &header, sizeof (header));
        std::memcpy (atom + sizeof (LV2_Atom), o->value, o->size);
        if (!urids.readNumber (reinterpret_cast<const LV2_Atom*> (atom), length) || length <= 0)
            continue;
        if (o->key == urids.maxBlockLength)
            longest = (int)juce::jmin<int64_t> (length, std::numeric_limits<int>::max());
        else if (o->key == urids.nominalBlockLength)
            nominal = (int)juce::jmin<int64_t> (length, std::numeric_limits<int>::max());
    }
    return longest > 0 ? longest : nominal;
}
} // namespace

std::unique_ptr<Lv2DspInstance> Lv2DspInstance::create (double sampleRate,
                                                        const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
    if (map == nullptr || map->map == nullptr || !(sampleRate > 0.0))
        return nullptr;
    const auto* log = static_cast<const LV2_Log_Log*> (findFeature (features, LV2_LOG__log));
    const auto* options =
        static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options));

    const Lv2Urids urids (*map);
    const int announced = announcedBlockLength (options, urids);
    const int part = announced > 0 ? juce::jmin (announced, longestPart) : defaultPartLength;
    return std::unique_ptr<Lv2DspInstance> (new Lv2DspInstance (sampleRate, *map, log, part));
}

Lv2DspInstance::Lv2DspInstance (double rate, const LV2_URID_Map& hostMap, const LV2_Log_Log* log,
                                int part)
    : map (hostMap)
    , urids (map)
    , parameters (map, LARKSPUR_LV2_URI)
    , stateKey (LARKSPUR_LV2_URI ":StateString")
    , programKey (LARKSPUR_LV2_URI ":Program")
    , stateUrid (map.map (map.handle, stateKey.toRawUTF8()))
    , programUrid (map.map (map.handle, programKey.toRawUTF8()))
    , sampleRate (rate)
    , partLength (part)
    , core (live.pointers(), soloGrid, nullptr, SequencerCore::HostMidiBuffer::sizedByCaller)
    , midiOutput (urids)
    , spareAudio (2, part)
{
    lv2_log_logger_init (&logger, const_cast<LV2_URID_Map*> (&map), const_cast<LV2_Log_Log*> (log));
    midi.ensureSize ((size_t)(inputMidiBytes + engineMidiBytes));
    // As the framework's build prepares it: at the host's rate, before any position is known.
    const SequencerCore::HostPosition unknown;
    core.prepare (sampleRate, &unknown);
}

Lv2DspInstance::~Lv2DspInstance() = default;

void Lv2DspInstance::connect (uint32_t port, void* data)
{
    switch (port)
    {
    case audioOutLeft:
    case audioOutRight:
        audioPorts[port] = static_cast<float*> (data);
        break;
    case eventsIn:
        input = static_cast<const LV2_Atom_Sequence*> (data);
        break;
    case eventsOut:
        output = static_cast<LV2_Atom_Sequence*> (data);
        break;
    case latency:
        latencyPort = static_cast<float*> (data);
        break;
    case enabled:
        enabledPort = static_cast<const float*> (data);
        break;
    case freeWheeling: // the sequencer plays alike whether the host runs in real time or not
    default:
        break;
    }
}

//==============================================================================
void Lv2DspInstance::run (uint32_t numFrames)
{
    const int frames =
        (int)juce::jmin<uint32_t> (numFrames, (uint32_t)std::numeric_limits<int>::max());
    midiOutput.begin (output);
    if (latencyPort != nullptr)
        *latencyPort = 0.0f;

    const bool hasInput = input != nullptr && input->atom.type == urids.atomSequence;

    // Parameters and the position hold for the whole block, as in the framework's build; the
    // position is the last one the block carries.
    SequencerCore::HostPosition position;
    if (hasInput)
        LV2_ATOM_SEQUENCE_FOREACH (input, event)
        {
            if (Lv2Position::isPosition (event->body, urids))
                position = Lv2Position::read (
                    reinterpret_cast<const LV2_Atom_Object&> (event->body), urids, sampleRate);
            else
                applyParameters (*event);
        }

    // Switched off (bypassed), the input goes through and the notes it played end; the sequencer
    // goes on counting, unheard, so that it is in step with the host's bars again when it is
    // switched on (a host sends a position only when its transport changes).
    const bool enabledNow = enabledPort == nullptr || *enabledPort > 0.5f;
    if (!enabledNow && wasEnabled)
        midiOutput.releaseSoundingNotes (0);
    wasEnabled = enabledNow;

    const LV2_Atom_Event* cursor = hasInput ? lv2_atom_sequence_begin (&input->body) : nullptr;
    const SequencerCore::HostPosition countOn;
    for (int start = 0; start < frames || start == 0; start += partLength)
    {
        const int length = juce::jmin (partLength, frames - start);
        // The last part takes any event timed at or after the block's end.
        takeInputMidi (cursor, start,
                       start + length >= frames ? std::numeric_limits<int>::max() : start + length);
        if (!enabledNow)
            midiOutput.write (midi, start);
        float* channels[2] = {audioOut (0, start), audioOut (1, start)};
        juce::AudioBuffer<float> audio (channels, 2, length);
        // Later parts count on from the first one's position, as between two host positions.
        core.process (start == 0 ? &position : &countOn, audio, midi);
        if (enabledNow)
            midiOutput.write (midi, start);
        if (length <= 0)
            break;
    }

    if (!enabledNow)
        for (auto* port : audioPorts)
            if (port != nullptr)
                std::fill (port, port + frames, 0.0f);
}

float* Lv2DspInstance::audioOut (int channel, int start)
{
    auto* port = audioPorts[channel];
    return port != nullptr ? port + start : spareAudio.getWritePointer (channel);
}

void Lv2DspInstance::takeInputMidi (const LV2_Atom_Event*& cursor, int start, int end)
{
    midi.clear();
    if (cursor == nullptr)
        return;

    // One pass to measure the part's MIDI; when it needs more room than there is, the
    // releases go in first and the other events fill what is left, in their order.
    const auto inPart = [this, end] (const LV2_Atom_Event* e) {
        return !lv2_atom_sequence_is_end (&input->body, input->atom.size, e) &&
               e->time.frames < end;
    };
    const auto bytesOf = [] (const LV2_Atom_Event* e)
    { return (int)(sizeof (int32_t) + sizeof (uint16_t) + e->body.size); };
    const auto isMidi = [this] (const LV2_Atom_Event* e)
    { return e->body.type == urids.midiEvent && e->body.size > 0 && e->body.size <= 0xFFFF; };

    int all = 0, releases = 0;
    for (auto* e = cursor; inPart (e); e = lv2_atom_sequence_next (e))
        if (isMidi (e))
        {
            all += bytesOf (e);
            if (Lv2MidiOutput::isRelease (reinterpret_cast<const juce::uint8*> (e + 1),
                                          (int)e->body.size))
                releases += bytesOf (e);
            all = juce::jmin (all, std::numeric_limits<int>::max() / 2);
        }

    const bool crowded = all > inputMidiBytes;
    int othersRoom = juce::jmax (0, inputMidiBytes - releases), releasesRoom = inputMidiBytes;
    for (; inPart (cursor); cursor = lv2_atom_sequence_next (cursor))
    {
        if (!isMidi (cursor))
            continue;
        const auto* data = reinterpret_cast<const juce::uint8*> (cursor + 1);
        const int size = (int)cursor->body.size, bytes = bytesOf (cursor);
        if (crowded)
        {
            auto& room = Lv2MidiOutput::isRelease (data, size) ? releasesRoom : othersRoom;
            if (bytes > room)
                continue;
            room -= bytes;
        }
        const auto frame = (int)juce::jlimit<int64_t> (0, std::numeric_limits<int>::max(),
                                                       cursor->time.frames - start);
        appendMidi (frame, data, size);
    }
}

void Lv2DspInstance::appendMidi (int sample, const void* data, int size)
{
    // The events arrive in time order, so each one goes at the end: written there directly.
    // MidiBuffer::addEvent looks for its place from the start, which for a flood of events is
    // quadratic. The layout is the buffer's own (time, size, bytes), and the events read back
    // through its iterator (tests/lv2own/).
    const int total = (int)(sizeof (int32_t) + sizeof (uint16_t)) + size;
    auto& bytes = midi.data;
    const int at = bytes.size();
    bytes.insertMultiple (at, 0, total);
    auto* d = bytes.begin() + at;
    const auto time = (int32_t)sample;
    const auto length = (uint16_t)size;
    std::memcpy (d, &time, sizeof (time));
    std::memcpy (d + sizeof (time), &length, sizeof (length));
    std::memcpy (d + sizeof (time) + sizeof (length), data, (size_t)size);
}

//==============================================================================
void Lv2DspInstance::applyParameters (const LV2_Atom_Event& event)
{
    if (!urids.isObject (event.body))
        return;
    const auto& object = reinterpret_cast<const LV2_Atom_Object&> (event.body);
    if (object.body.otype == urids.patchSet)
        applyPatchSet (object);
}

void Lv2DspInstance::applyPatchSet (const LV2_Atom_Object& object)
{
    const LV2_Atom *property = nullptr, *value = nullptr;
    lv2_atom_object_get (&object, urids.patchProperty, &property, urids.patchValue, &value, 0);
    if (property == nullptr || property->type != urids.atomUrid ||
        property->size < sizeof (LV2_URID))
        return;
    const int index = parameters.indexOf (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
    double hostValue = 0.0;
    int plain = 0;
    if (index >= 0 && urids.readNumber (value, hostValue) &&
        Lv2ParameterTable::plainValue (parameters.rowOf (index), hostValue, plain))
        setParameter (index, plain);
}

void Lv2DspInstance::setParameter (int index, int value)
{
    if (live.load (index) == value)
        return;
    live.store (index, value);
    // The step tables are read again only for a setting they are made of.
    if (const int grid = parameters.tablesShapedBy (index);
        grid != Lv2ParameterTable::shapesNoTables)
        core.getEngine().settingsChanged (grid);
}

void Lv2DspInstance::applySettings (const Larkspur::Settings& settings)
{
    for (int i = 0; i < Larkspur::numParameters; ++i)
        live.store (i, settings.values[(size_t)i]);
    core.getEngine().settingsChanged (-1);
    core.setLanes (settings.lanes);
}

//==============================================================================
LV2_State_Status Lv2DspInstance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (store == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    const auto text = Lv2DspState::toText (state.save (live));
    return store (handle, stateUrid, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1,
                  urids.atomString, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2DspInstance::restore (LV2_State_Retrieve_Function retrieve,
                                          LV2_State_Handle handle)
{
    if (retrieve == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    size_t size = 0;
    uint32_t type = 0, flags = 0;

    // A preset of the bundle names a program by its number ("Init" is 0).
    if (const void* program = retrieve (handle, programUrid, &size, &type, &flags);
        program != nullptr && type == urids.atomInt && size == sizeof (int32_t))
    {
        int32_t number = 0;
        std::memcpy (&number, program, sizeof (number));
        return applyProgram (number);
    }

    const auto* text =
        static_cast<const char*> (retrieve (handle, stateUrid, &size, &type, &flags));
    if (text == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != urids.atomString)
        return LV2_STATE_ERR_BAD_TYPE;

    // Read whole before anything changes: what is not a state of this plug-in changes nothing.
    const auto chunk = Lv2DspState::fromText (text, size);
    const auto settings =
        chunk.has_value() ? state.restore (chunk->getData(), (int)chunk->getSize()) : std::nullopt;
    if (!settings.has_value())
    {
        lv2_log_error (&logger, "Larkspur: the saved state is not a Larkspur state; the current "
                                "settings are kept\n");
        return LV2_STATE_ERR_UNKNOWN;
    }
    applySettings (*settings);
    // The program the state was saved with, as far as the preset file has programs.
    state.setCurrentProgram (juce::jlimit (0, programs().size(), state.getCurrentProgram()));
    return LV2_STATE_SUCCESS;
}

ProgramBank& Lv2DspInstance::programs()
{
    if (programBank == nullptr)
    {
        programBank =
            std::make_unique<ProgramBank> (PresetFile::userFile(), PresetFile::bundledFile());
        programBank->load();
    }
    return *programBank;
}

LV2_State_Status Lv2DspInstance::applyProgram (int number)
{
    const auto program = programs().select (number);
    if (!program.has_value())
    {
        lv2_log_error (&logger, "Larkspur: there is no program %d\n", number);
        return LV2_STATE_ERR_UNKNOWN;
    }
    // A program sets the parameters only, and not those that say how the grids follow the host.
    Larkspur::forEachParameter (
        [this, &program] (const Larkspur::ParameterRef& p)
        {
            if (!p.row.keptByProgram())
                live.store (p.index, (*program)[p]);
        });
    core.getEngine().settingsChanged (-1);
    state.setCurrentProgram (number);
    return LV2_STATE_SUCCESS;
}

//==============================================================================
uint32_t Lv2DspInstance::getOptions (LV2_Options_Option*) const
{
    return LV2_OPTIONS_ERR_UNKNOWN;
}

uint32_t Lv2DspInstance::setOptions (const LV2_Options_Option* options)
{
    // A new block length needs nothing new: a block longer than the parts prepared for is
    // played in parts.
    for (auto* o = options; o != nullptr && o->key != 0; ++o)
        if (o->key != urids.maxBlockLength && o->key != urids.nominalBlockLength)
            return LV2_OPTIONS_ERR_BAD_KEY;
    return LV2_OPTIONS_SUCCESS;
}
