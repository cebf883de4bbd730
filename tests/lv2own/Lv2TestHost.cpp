/*
 * Loads an LV2 binary, gives it the features and ports of a host, and runs it block by block on
 * buffers the host owns. Callers queue MIDI, positions and parameter values as atoms in one input
 * sequence; a run hands them to the plugin, empties the queue and leaves the plugin's events in
 * the output buffer, where MIDI is read back. URIs are numbered by one table, which the plugin's
 * callbacks share with the host's own writers and with saving and restoring. A failed load or
 * instantiation is left as text in the failure field, so that is to be checked before anything is
 * run.
 */
#include "Lv2TestHost.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cstdarg>
#include <cstring>
#include <dlfcn.h>

// Keeps the LV2 types the host needs for its whole life. The feature structs carry the host's
// address and the feature list points into this object, so both have to stay put while the plugin
// lives.
struct Lv2TestHost::Lv2
{
    const LV2_Descriptor* descriptor = nullptr;
    LV2_URID_Map mapFeature{};
    LV2_URID_Unmap unmapFeature{};
    LV2_Log_Log logFeature{};
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;

    static LV2_URID mapUri (LV2_URID_Map_Handle self, const char* uri)
    {
        return static_cast<Lv2TestHost*> (self)->map (uri);
    }
    // The pointer stays valid as more URIs are mapped: each string sits in its own allocation, so
    // a growing vector moves only the owners. URID 0 and numbers not handed out yet give null.
    static const char* unmapUrid (LV2_URID_Unmap_Handle self, LV2_URID urid)
    {
        auto& host = *static_cast<Lv2TestHost*> (self);
        return urid >= 1 && urid <= host.uriByUrid.size() ? host.uriByUrid[urid - 1]->c_str()
                                                          : nullptr;
    }
    static int vprintLog (LV2_Log_Handle self, LV2_URID, const char* format, va_list args)
    {
        // A longer message is cut to 1023 characters in the log, while the returned count is still
        // the full length, as with printf.
        char text[1024];
        const int n = std::vsnprintf (text, sizeof (text), format, args);
        static_cast<Lv2TestHost*> (self)->log.emplace_back (text);
        return n;
    }
    static int printLog (LV2_Log_Handle self, LV2_URID type, const char* format, ...)
    {
        va_list args;
        va_start (args, format);
        const int n = vprintLog (self, type, format, args);
        va_end (args);
        return n;
    }
};

namespace Lv2Names
{
const char* const atomString = LV2_ATOM__String;
const char* const atomInt = LV2_ATOM__Int;
const char* const atomChunk = LV2_ATOM__Chunk;
const int success = LV2_STATE_SUCCESS, errUnknown = LV2_STATE_ERR_UNKNOWN,
          errBadType = LV2_STATE_ERR_BAD_TYPE, errNoProperty = LV2_STATE_ERR_NO_PROPERTY;
// The same pair of flags that save passes to the plugin.
const uint32_t podAndPortable = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
} // namespace Lv2Names

namespace
{
constexpr size_t inputBytes = 4u << 20;

// The store callback is a plain C function pointer and can't capture, so its context travels
// through the opaque handle. It lives on the stack of save and is valid only during that call.
struct StateHandle
{
    Lv2TestHost& host;
    Lv2TestHost::State& state;
};

// Holds the state's keys already mapped to this host's URIDs, because the plugin asks by number
// while a state is keyed by URI. The property pointers refer into the caller's state, which must
// stay unchanged during the call.
struct RestoreHandle
{
    Lv2TestHost& host;
    const Lv2TestHost::State& state;
    std::vector<std::pair<LV2_URID, const Lv2TestHost::Property*>> byKey;
};
} // namespace

// Each failure returns early with the later steps undone. The stores are sized in units of eight
// bytes; the output gets two extra for the atom header and for the division's remainder: a
// capacity of 100 gives 12 + 2 units, 112 bytes, where 8 + 100 are needed.
Lv2TestHost::Lv2TestHost (const std::string& binaryPath, const Setup& setup)
    : lv2 (std::make_unique<Lv2>())
    , audioBuffers (2, std::vector<float> ((size_t)setup.audioFrames, 0.0f))
    , inputStore (inputBytes / 8)
    , outputStore (setup.outputCapacity / 8 + 2)
    , outputCapacity (setup.outputCapacity)
{
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a test; RTLD_LOCAL
    // keeps the binary's symbols from serving libraries loaded later.
    library = dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        failure = std::string ("dlopen: ") + dlerror();
        return;
    }
    using Entry = const LV2_Descriptor* (*)(uint32_t);
    auto entry = reinterpret_cast<Entry> (dlsym (library, "lv2_descriptor"));
    auto& descriptor = lv2->descriptor;
    // Only the binary's first descriptor is used.
    if (entry == nullptr || (descriptor = entry (0)) == nullptr)
    {
        failure = "no lv2_descriptor";
        return;
    }

    // Mapped before the first clearInput, which stamps this type on the input sequence.
    sequenceType = map (LV2_ATOM__Sequence);
    lv2->mapFeature = {this, Lv2::mapUri};
    lv2->unmapFeature = {this, Lv2::unmapUrid};
    lv2->logFeature = {this, Lv2::printLog, Lv2::vprintLog};
    auto& options = lv2->options;
    auto& featureStore = lv2->featureStore;
    auto& features = lv2->features;
    sampleRate = setup.sampleRate;
    maxBlock = setup.maxBlockLength;
    // A maximum of 256 gives a nominal length of 256, one of 1024 gives 512.
    nominalBlock = juce::jmin (setup.maxBlockLength, 512);
    sampleRateOption = (float)setup.sampleRate;
    const auto intType = map (LV2_ATOM__Int);
    // The options point at the host's fields, not at locals, so the plugin may read them after
    // instantiation. The entry with key 0 ends the array. With a maximum of 0 or less the list
    // stays empty and the options feature is not offered.
    if (setup.maxBlockLength > 0)
        options = {{LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                    intType, &maxBlock},
                   {LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength),
                    sizeof (int32_t), intType, &nominalBlock},
                   {LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float),
                    map (LV2_ATOM__Float), &sampleRateOption},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};

    if (setup.mapUrids)
        featureStore.push_back ({LV2_URID__map, &lv2->mapFeature});
    featureStore.push_back ({LV2_URID__unmap, &lv2->unmapFeature});
    if (setup.giveLog)
        featureStore.push_back ({LV2_LOG__log, &lv2->logFeature});
    featureStore.push_back ({LV2_BUF_SIZE__boundedBlockLength, nullptr});
    if (!options.empty())
        featureStore.push_back ({LV2_OPTIONS__options, options.data()});
    // Addresses are taken only once featureStore is complete, since a push_back could move its
    // elements. LV2 expects the list to end in null.
    for (const auto& f : featureStore)
        features.push_back (&f);
    features.push_back (nullptr);

    handle = descriptor->instantiate (descriptor, setup.sampleRate, "", features.data());
    if (handle == nullptr)
    {
        failure = "instantiate returned null";
        return;
    }
    // Ports are connected once, before activation, so these buffers must not be reallocated
    // afterwards. The indices have to match the plugin's port order.
    descriptor->connect_port (handle, 0, audioBuffers[0].data());
    descriptor->connect_port (handle, 1, audioBuffers[1].data());
    descriptor->connect_port (handle, 2, inputStore.data());
    descriptor->connect_port (handle, 3, outputStore.data());
    descriptor->connect_port (handle, 4, &latencyValue);
    descriptor->connect_port (handle, 5, &freeWheelingValue);
    descriptor->connect_port (handle, 6, &enabledValue);
    if (descriptor->activate != nullptr)
        descriptor->activate (handle);
    // Gives the sequence a valid header before the first event is appended; with a size of 0 that
    // event would overwrite the sequence's body header.
    clearInput();
}

// An instance is deactivated before its cleanup; without one there is nothing to undo.
Lv2TestHost::~Lv2TestHost()
{
    if (handle != nullptr)
    {
        if (lv2->descriptor->deactivate != nullptr)
            lv2->descriptor->deactivate (handle);
        lv2->descriptor->cleanup (handle);
    }
    // The library stays loaded: the framework's build leaves threads and atexit handlers behind
    // that would run in unmapped code.
}

const char* Lv2TestHost::pluginUri() const
{
    return lv2->descriptor != nullptr ? lv2->descriptor->URI : nullptr;
}

// Returns the same number for the same URI. Numbers count up from 1 in order of first use, so URID
// n is at index n - 1 and 0 stays free for "not mapped". They hold only within this host.
uint32_t Lv2TestHost::map (const char* uri)
{
    if (const auto found = uridByUri.find (uri); found != uridByUri.end())
        return found->second;
    uriByUrid.push_back (std::make_unique<std::string> (uri));
    const auto urid = (LV2_URID)uriByUrid.size();
    uridByUri.emplace (uri, urid);
    return urid;
}

std::string Lv2TestHost::unmap (uint32_t urid) const
{
    return urid >= 1 && urid <= uriByUrid.size() ? *uriByUrid[urid - 1] : std::string();
}

//==============================================================================
void Lv2TestHost::clearInput()
{
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (inputStore.data());
    sequence->atom.type = sequenceType;
    // An empty sequence still counts its eight-byte body header; the atom's own header is never
    // part of the size.
    sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
}

// Reserves a zeroed body at the end of the sequence and returns it for the caller to fill. Events
// are not sorted, so callers must add them in order of frame. Three MIDI bytes take a 16-byte
// event header plus 8 padded bytes: an empty sequence grows from size 8 to 32.
void* Lv2TestHost::appendEvent (int frame, uint32_t type, uint32_t size)
{
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (inputStore.data());
    const auto needed = (uint32_t)sizeof (LV2_Atom_Event) + lv2_atom_pad_size (size);
    if (sizeof (LV2_Atom) + sequence->atom.size + needed > inputBytes)
        throw std::runtime_error ("the test's input buffer is full");
    auto* event = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<char*> (&sequence->body) +
                                                     sequence->atom.size);
    event->time.frames = frame;
    event->body.type = type;
    // The true size, without padding; only the sequence's size counts the padded bytes.
    event->body.size = size;
    sequence->atom.size += needed;
    std::memset (event + 1, 0, lv2_atom_pad_size (size));
    return event + 1;
}

void Lv2TestHost::addMidi (int frame, std::vector<juce::uint8> bytes)
{
    auto* body = appendEvent (frame, map (LV2_MIDI__MidiEvent), (uint32_t)bytes.size());
    std::memcpy (body, bytes.data(), bytes.size());
}

namespace
{
/** An object's properties, written as LV2_Atom_Property_Body records after its body. */
class ObjectWriter
{
public:
    explicit ObjectWriter (std::vector<char>& out)
        : bytes (out)
    {
    }
    template <typename Value>
    void add (LV2_URID key, LV2_URID type, Value value)
    {
        // The C++ type of the value sets the size written, so it must agree with the atom type
        // given; hence the casts at the calls. A float makes a record of 16 + 4 bytes, padded to
        // 24.
        LV2_Atom_Property_Body property{key, 0, {(uint32_t)sizeof (Value), type}};
        append (&property, sizeof (property));
        append (&value, sizeof (Value));
        const auto padding = lv2_atom_pad_size (sizeof (Value)) - sizeof (Value);
        bytes.insert (bytes.end(), padding, 0);
    }

private:
    void append (const void* data, size_t size)
    {
        const auto* c = static_cast<const char*> (data);
        bytes.insert (bytes.end(), c, c + size);
    }
    std::vector<char>& bytes;
};
} // namespace

void Lv2TestHost::addPosition (int frame, const Position& p)
{
    // Built aside first, because appendEvent needs the final size: 8 bytes of object header and
    // seven records of 24 make 176.
    std::vector<char> body (sizeof (LV2_Atom_Object_Body));
    LV2_Atom_Object_Body head{0, map (LV2_TIME__Position)};
    std::memcpy (body.data(), &head, sizeof (head));
    ObjectWriter writer (body);
    writer.add (map (LV2_TIME__frame), map (LV2_ATOM__Long), (int64_t)p.frame);
    writer.add (map (LV2_TIME__speed), map (LV2_ATOM__Float), p.speed);
    writer.add (map (LV2_TIME__bar), map (LV2_ATOM__Long), (int64_t)p.bar);
    writer.add (map (LV2_TIME__beat), map (LV2_ATOM__Double), p.beat);
    writer.add (map (LV2_TIME__beatUnit), map (LV2_ATOM__Int), (int32_t)p.beatUnit);
    writer.add (map (LV2_TIME__beatsPerBar), map (LV2_ATOM__Float), p.beatsPerBar);
    writer.add (map (LV2_TIME__beatsPerMinute), map (LV2_ATOM__Float), (float)p.bpm);
    auto* out = appendEvent (frame, map (LV2_ATOM__Object), (uint32_t)body.size());
    std::memcpy (out, body.data(), body.size());
}

// Takes the plain value, not the normalised one. The property is the plugin's URI, a colon and the
// identifier, itself mapped to a URID.
void Lv2TestHost::addParameter (int frame, const juce::String& identifier, float value)
{
    std::vector<char> body (sizeof (LV2_Atom_Object_Body));
    LV2_Atom_Object_Body head{0, map (LV2_PATCH__Set)};
    std::memcpy (body.data(), &head, sizeof (head));
    ObjectWriter writer (body);
    const auto uri = juce::String (LARKSPUR_LV2_URI) + ":" + identifier;
    writer.add (map (LV2_PATCH__property), map (LV2_ATOM__URID), map (uri.toRawUTF8()));
    writer.add (map (LV2_PATCH__value), map (LV2_ATOM__Float), value);
    auto* out = appendEvent (frame, map (LV2_ATOM__Object), (uint32_t)body.size());
    std::memcpy (out, body.data(), body.size());
}

//==============================================================================
void Lv2TestHost::runOnly (int numFrames)
{
    auto* output = reinterpret_cast<LV2_Atom_Sequence*> (outputStore.data());
    // The room of the buffer, from the sequence's header on (as the LV2 forge takes it).
    output->atom.type = 0;
    // The plugin reads the capacity here and overwrites it with its own sequence, so it has to be
    // set again before every run.
    output->atom.size = outputCapacity;
    lv2->descriptor->run (handle, (uint32_t)numFrames);
    // Queued events reach the plugin once; what is added from here on belongs to the next block.
    clearInput();
}

std::vector<Lv2TestHost::Event> Lv2TestHost::run (int numFrames)
{
    runOnly (numFrames);
    return outputEvents();
}

// Copies the MIDI events of the last run, so the result outlives the next one; other event types
// are skipped. Throws if neither host nor plugin has mapped the MIDI event URI yet.
std::vector<Lv2TestHost::Event> Lv2TestHost::outputEvents() const
{
    std::vector<Event> events;
    const auto* output = reinterpret_cast<const LV2_Atom_Sequence*> (outputStore.data());
    const auto midiType = uridByUri.at (LV2_MIDI__MidiEvent);
    LV2_ATOM_SEQUENCE_FOREACH (output, event)
    {
        if (event->body.type != midiType)
            continue;
        const auto* data = reinterpret_cast<const juce::uint8*> (event + 1);
        events.push_back ({event->time.frames, {data, data + event->body.size}});
    }
    return events;
}

//==============================================================================
Lv2TestHost::Status Lv2TestHost::save (State& state)
{
    const auto* iface = static_cast<const LV2_State_Interface*> (
        lv2->descriptor->extension_data (LV2_STATE__interface));
    if (iface == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    StateHandle context{*this, state};
    const auto store = [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size,
                           uint32_t type, uint32_t flags) -> LV2_State_Status
    {
        auto& c = *static_cast<StateHandle*> (h);
        const auto* bytes = static_cast<const char*> (value);
        // Keys and types are kept as URIs, so a state can be restored in another host whose
        // numbers differ. The bytes are copied, and storing a key again replaces its earlier
        // value.
        c.state[c.host.unmap (key)] = {c.host.unmap (type), {bytes, bytes + size}, flags};
        return LV2_STATE_SUCCESS;
    };
    return iface->save (handle, store, &context, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                        lv2->features.data());
}

Lv2TestHost::Status Lv2TestHost::restore (const State& state)
{
    const auto* iface = static_cast<const LV2_State_Interface*> (
        lv2->descriptor->extension_data (LV2_STATE__interface));
    if (iface == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    RestoreHandle context{*this, state, {}};
    for (const auto& [key, property] : state)
        context.byKey.emplace_back (map (key.c_str()), &property);
    const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags) -> const void*
    {
        auto& c = *static_cast<RestoreHandle*> (h);
        // A key absent from the state gives null and leaves the size, type and flags untouched.
        // The returned data belongs to the state and is not copied.
        for (const auto& [urid, property] : c.byKey)
            if (urid == key)
            {
                *size = property->value.size();
                *type = c.host.map (property->type.c_str());
                *flags = property->flags;
                return property->value.data();
            }
        return nullptr;
    };
    return iface->restore (handle, retrieve, &context, 0, lv2->features.data());
}
