// A small LV2 host on lilv's C API that runs plug-ins the way jalv and Ardour do, to measure what
// a plug-in's run() costs:
//  - the transport reaches the plug-in as a time:Position object on its atom input only when it
//    changes, here once, at the start (rolling at 120 BPM in 4/4 from frame 0);
//  - the held keys are MIDI note-ons on the same atom input at the start;
//  - Larkspur's settings are a saved state (lilv state, the chunk JUCE's LV2 wrapper stores as an
//    atom:String under <plugin URI>:StateString), written by larkspur-render --save-state;
//  - control ports hold their defaults unless the case sets them.
// Only run() is timed: the thread's CPU time over the block loop, in which the host does nothing
// but point the atom ports at their sequences (the "host-only" case measures that loop with an
// empty run()). The cases are run in interleaved repetitions, each in a fresh instance, in a
// shuffled order, and every figure is reported as a median with its min-max spread.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
//==============================================================================
struct Settings
{
    // Fixes the length of a run together with block and seconds: the defaults give 60 * 48000 /
    // 128 = 22500 blocks.
    double rate = 48000.0;
    // main accepts 1 to 8192. The same number sizes the audio buffers and is announced to the
    // plug-in as its maximum block length, so run() must not be called with more frames.
    int block = 128;
    double seconds = 60.0;
    // main raises this to at least 1, so that each chosen case has a figure to take the median of.
    int repetitions = 9;
    bool jalvPosition = false; // without time:beat, as jalv sends it
    // The order given here is the order of the printed results, not of the timed runs, which are
    // shuffled. The memory report uses just the first plug-in case.
    std::vector<std::string> cases;
    int instances = 0;   // the many-instance mode when above 0
    bool memory = false; // report the resident memory per added instance
    std::string stateDir;
    std::string qmidiarpPreset = "Simple 16"; // the held keys in turn, sixteenth notes
    std::string larkspurBundle = LARKSPUR_LV2_BUNDLE;
    // Keyed by case name. allCases applies these after the table is built, so that an entry here
    // wins over larkspurBundle; a name that matches no case has no effect.
    std::map<std::string, std::string> bundles; // a case's bundle instead of its own
};

/** One plug-in in one configuration. */
struct CaseSpec
{
    // Also the key under which the figures are collected and the name findCase looks for, so it
    // has to be unique in the table.
    std::string name;
    // Empty for the case without a plug-in; makeInstance then skips the look-up and the block loop
    // runs on a null handle.
    std::string uri;
    std::string bundle;    // the bundle folder to load
    std::string stateFile; // a Larkspur state chunk (file name in the state folder), or empty
    // StateCache looks at this first, so that a case with both a preset and a state file would get
    // the preset.
    std::string preset;    // or a preset of the plug-in's own bundle, by its label
    std::vector<std::pair<std::string, float>> controls; // port symbol (a trailing * matches a
                                                         // prefix) and value
    std::string what;
};

const std::vector<int> heldKeys{48, 52, 55, 59, 62}; // C4 E4 G4 B4 D5 (C5 = 60), one per grid

std::vector<std::pair<std::string, float>> checkerboard()
{
    // Every other cell of the 8 x 8 grid, alternating from step to step: each note plays on
    // every second step (a cell held over consecutive steps is one long note).
    std::vector<std::pair<std::string, float>> controls{{"sync", 1.0f}};
    // The parity of step + note decides: grid_1_1 (sum 2) gets 127, grid_1_2 and grid_2_1 (sum 3)
    // get 0. That switches on 32 of the 64 cells, four in each step.
    for (int step = 1; step <= 8; ++step)
        for (int note = 1; note <= 8; ++note)
            controls.push_back ({"grid_" + std::to_string (step) + "_" + std::to_string (note),
                                 (step + note) % 2 == 0 ? 127.0f : 0.0f});
    return controls;
}

std::vector<CaseSpec> builtInCases (const Settings& settings);

// The way to get the table for a run: it lays the bundles from --bundle over the built-in ones.
// Calling builtInCases directly would lose them.
std::vector<CaseSpec> allCases (const Settings& settings)
{
    auto cases = builtInCases (settings);
    for (auto& c : cases)
        if (const auto it = settings.bundles.find (c.name); it != settings.bundles.end())
            c.bundle = it->second;
    return cases;
}

// The entries are positional, in the order of CaseSpec's fields. Strings that depend on the
// settings are copied in here, so options have to be parsed before the table is built.
std::vector<CaseSpec> builtInCases (const Settings& settings)
{
    return {
        {"host-only", "", "", "", "", {}, "the host's block loop with an empty run()"},
        {"floor-empty",
         "http://larkspur-audio.org/plugins/larkspur-floor-empty",
         LARKSPUR_FLOOR_EMPTY_BUNDLE,
         "",
         "",
         {},
         "JUCE plug-in that does nothing (Larkspur's bus, MIDI in and out)"},
        {"floor-parameters",
         "http://larkspur-audio.org/plugins/larkspur-floor-parameters",
         LARKSPUR_FLOOR_PARAMETERS_BUNDLE,
         "",
         "",
         {},
         "the same with Larkspur's 371 parameters"},
        {"larkspur-synth-off",
         LARKSPUR_LV2_URI,
         settings.larkspurBundle,
         "busy.state",
         "",
         {},
         "Larkspur, busy pattern, five keys, MIDI only"},
        {"larkspur-synth-on",
         LARKSPUR_LV2_URI,
         settings.larkspurBundle,
         "busy-synth.state",
         "",
         {},
         "Larkspur, busy pattern, five keys, built-in synth heard"},
        {"larkspur-example",
         LARKSPUR_LV2_URI,
         settings.larkspurBundle,
         "example.state",
         "",
         {},
         "Larkspur, the bundled example (synth heard)"},
        {"qmidiarp-arp",
         "https://git.code.sf.net/p/qmidiarp/arp",
         "/usr/lib/lv2/qmidiarp_arp.lv2",
         "",
         settings.qmidiarpPreset,
         {},
         "QMidiArp arpeggiator, preset \"" + settings.qmidiarpPreset + "\", host transport"},
        {"x42-stepseq", "http://gareus.org/oss/lv2/stepseq#s8n8", "/usr/lib/lv2/stepseq_s8n8.lv2",
         "", "", checkerboard(), "x42 step sequencer 8x8, every other cell on, host sync"},
    };
}

// What runs without --cases. The larkspur-example case is not among them, so its ratios are
// printed only when it is asked for by name.
const std::vector<std::string> comparisonCases{
    "host-only",          "floor-empty",       "floor-parameters",
    "larkspur-synth-off", "larkspur-synth-on", "qmidiarp-arp",     "x42-stepseq"};

//==============================================================================
double threadCpuSeconds()
{
    // Counts the calling thread alone: time spent asleep or preempted is left out, and so is work
    // that a plug-in does on threads of its own.
    timespec ts{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1.0e-9;
}

double processCpuSeconds()
{
    // Sums over all threads of the process. Set beside threadCpuSeconds for the same stretch, the
    // excess is what other threads used.
    timespec ts{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1.0e-9;
}

long residentBytes()
{
    // The first two fields are the total and the resident size in pages, hence the factor: 2560
    // pages of 4096 bytes are 10 MiB. If the file cannot be read, both stay 0 and so does the
    // result.
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf (_SC_PAGESIZE);
}

struct Summary
{
    double median, min, max;
};

// Takes a copy, as it sorts and callers still need their figures in order of repetition. With an
// even count the two middle values are averaged: 1, 2, 4, 8 give a median of 3. An empty list
// gives zeros.
Summary summarise (std::vector<double> v)
{
    if (v.empty())
        return {0.0, 0.0, 0.0};
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    const double median = n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    return {median, v.front(), v.back()};
}

std::string juceBase64 (const std::vector<unsigned char>& data)
{
    // JUCE's MemoryBlock::toBase64Encoding, which the LV2 wrapper's state reader expects: the
    // size, a dot, then 6-bit groups, least significant bits first, in JUCE's own alphabet.
    static const char* alphabet =
        ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    // Rounds up to whole groups of six bits: 4 bytes are 32 bits and need (32 + 5) / 6 = 6
    // characters.
    const size_t numChars = (data.size() * 8 + 5) / 6;
    std::string text = std::to_string (data.size()) + ".";
    for (size_t i = 0; i < numChars; ++i)
    {
        const size_t bit = i * 6;
        unsigned value = 0;
        // Collects up to six bits, lowest first, across byte borders. The second condition stops
        // at the end of the data and leaves the missing high bits zero. A single byte 0x01 gives
        // the groups 1 and 0, so the text is "1.A.".
        for (size_t b = 0; b < 6 && bit + b < data.size() * 8; ++b)
            value |= (unsigned)((data[(bit + b) / 8] >> ((bit + b) % 8)) & 1u) << b;
        text += alphabet[value];
    }
    return text;
}

//==============================================================================
/** urid:map and urid:unmap. */
class UridMap
{
public:
    UridMap()
    {
        // The C callbacks get nothing but a handle, so it holds this object and the captureless
        // lambdas cast it back. The map must therefore stay at its address while plug-ins use it;
        // its mutex already rules out copying and moving.
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle h, const char* uri)
        { return static_cast<UridMap*> (h)->toUrid (uri); };
        unmap.handle = this;
        unmap.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid)
        { return static_cast<UridMap*> (h)->toUri (urid); };
    }

    LV2_URID toUrid (const char* uri)
    {
        // Keeps ids and uris in step should a plug-in map URIs from more than one thread.
        const std::lock_guard<std::mutex> lock (mutex);
        // The next URID is one more than the number known, so the first is 1 and 0 stays free to
        // mean none. For a URI already known, emplace changes nothing and returns the entry with
        // its old number.
        const auto [it, added] = ids.emplace (uri, (LV2_URID)uris.size() + 1);
        if (added)
            uris.push_back (std::make_unique<std::string> (uri));
        return it->second;
    }

    const char* toUri (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // URIDs start at 1 and the vector at 0, hence the shift. A number that was never given out
        // yields null.
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
    }

    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};

private:
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    // Held by pointer so that the text stays in place when the vector grows: toUri hands out
    // c_str(), and a short string stored directly in the vector would move with it.
    std::vector<std::unique_ptr<std::string>> uris;
};

/** The world, the features every instance gets and the URIDs the host writes. */
class Host
{
public:
    explicit Host (const Settings& s)
        : settings (s)
    {
        // The options below store the addresses of these members, not their values, so the Host
        // has to stay where it is while an instance may read them.
        minBlock = 1;
        maxBlock = settings.block;
        nominalBlock = settings.block;
        // Tells the plug-in how large the atom buffers are; SequenceBuffer allocates from the same
        // constant, so the two agree.
        sequenceBytes = (int32_t)sequenceCapacity;
        rate = (float)settings.rate;

        auto& u = uridMap;
        const LV2_URID atomInt = u.toUrid (LV2_ATOM__Int), atomFloat = u.toUrid (LV2_ATOM__Float);
        // A plug-in gets no count with this array: the last entry, with key 0 and a null value,
        // marks its end.
        options = {
            {LV2_OPTIONS_INSTANCE, 0, u.toUrid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t),
             atomInt, &minBlock},
            {LV2_OPTIONS_INSTANCE, 0, u.toUrid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
             atomInt, &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, u.toUrid (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t),
             atomInt, &nominalBlock},
            {LV2_OPTIONS_INSTANCE, 0, u.toUrid (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t),
             atomInt, &sequenceBytes},
            {LV2_OPTIONS_INSTANCE, 0, u.toUrid (LV2_PARAMETERS__sampleRate), sizeof (float),
             atomFloat, &rate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };

        mapFeature = {LV2_URID__map, &uridMap.map};
        unmapFeature = {LV2_URID__unmap, &uridMap.unmap};
        // Takes the array's address, so options must be complete by now; an entry added later
        // could move it and leave the feature pointing at freed memory.
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        // The null at the end is the terminator that lilv and the plug-ins look for.
        features = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

        // Mapped once here, so that writing and reading events needs integers only and no string
        // look-ups.
        urids.sequence = u.toUrid (LV2_ATOM__Sequence);
        urids.chunk = u.toUrid (LV2_ATOM__Chunk);
        urids.midiEvent = u.toUrid (LV2_MIDI__MidiEvent);
        urids.position = u.toUrid (LV2_TIME__Position);
        urids.frame = u.toUrid (LV2_TIME__frame);
        urids.speed = u.toUrid (LV2_TIME__speed);
        urids.bar = u.toUrid (LV2_TIME__bar);
        urids.barBeat = u.toUrid (LV2_TIME__barBeat);
        urids.beat = u.toUrid (LV2_TIME__beat);
        urids.beatUnit = u.toUrid (LV2_TIME__beatUnit);
        urids.beatsPerBar = u.toUrid (LV2_TIME__beatsPerBar);
        urids.beatsPerMinute = u.toUrid (LV2_TIME__beatsPerMinute);
        // The forge takes its atom type numbers from the same map that the plug-ins are given;
        // with another map they would not recognise the atoms written with it.
        lv2_atom_forge_init (&forge, &uridMap.map);

        // A new world is empty. Bundles enter it through pluginFor, so the run does not scan
        // everything installed on the machine.
        world = lilv_world_new();
        audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
        cvPort = lilv_new_uri (world, LV2_CORE__CVPort);
        controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
        atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
        inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
    }

    ~Host()
    {
        // Nodes belong to the world and are freed before it. Instances and cached states have to
        // be gone by this point too.
        for (auto* node : {audioPort, cvPort, controlPort, atomPort, inputPort})
            lilv_node_free (node);
        lilv_world_free (world);
    }

    /** The plug-in of a case, its bundle loaded on first use; null when it is not there. */
    const LilvPlugin* pluginFor (const CaseSpec& spec)
    {
        // The path is recorded before it is checked. For a missing folder the first call returns
        // null from inside this block; a second one skips the block, and the look-up below finds
        // nothing unless another loaded bundle describes the plug-in.
        if (loadedBundles.insert ({spec.bundle, true}).second)
        {
            std::string folder = spec.bundle;
            // lilv expects a bundle's URI to end in a slash, as the relative references in its
            // Turtle files are resolved against it.
            if (folder.empty() || folder.back() != '/')
                folder += '/';
            if (access (folder.c_str(), R_OK) != 0)
                return nullptr;
            LilvNode* bundle = lilv_new_file_uri (world, nullptr, folder.c_str());
            lilv_world_load_bundle (world, bundle);
            lilv_node_free (bundle);
        }
        LilvNode* uri = lilv_new_uri (world, spec.uri.c_str());
        const LilvPlugin* plugin =
            lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        // Owned by the world: callers must not free it, and it is valid no longer than the Host.
        return plugin;
    }

    // In bytes. It sizes the input, each atom output and the figure announced to the plug-in, so a
    // change here reaches all of them.
    static constexpr size_t sequenceCapacity = 32 * 1024;

    // A reference, so the Settings must outlive the Host; main declares them first.
    const Settings& settings;
    UridMap uridMap;
    LilvWorld* world = nullptr;
    LilvNode *audioPort = nullptr, *cvPort = nullptr, *controlPort = nullptr, *atomPort = nullptr,
             *inputPort = nullptr;
    std::vector<const LV2_Feature*> features;
    LV2_Atom_Forge forge{};

    struct
    {
        LV2_URID sequence, chunk, midiEvent, position, frame, speed, bar, barBeat, beat, beatUnit,
            beatsPerBar, beatsPerMinute;
    } urids{};

private:
    int32_t minBlock = 0, maxBlock = 0, nominalBlock = 0, sequenceBytes = 0;
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{};
    // Used as a set: only whether a key is present matters, the value is not read.
    std::map<std::string, bool> loadedBundles;
};

//==============================================================================
/** An atom sequence buffer, 8-byte aligned as the atom extension asks. */
class SequenceBuffer
{
public:
    // Allocates 64-bit words to get the alignment, rounding up: (32768 + 7) / 8 = 4096 words. They
    // start out as zeros.
    SequenceBuffer()
        : words ((Host::sequenceCapacity + 7) / 8)
    {
    }

    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }
    size_t capacity() const { return words.size() * 8; }

private:
    std::vector<uint64_t> words;
};

/** One instantiated plug-in with its buffers, connected and activated. */
class Instance
{
public:
    // Instantiates the plug-in, connects its ports and writes the start events, but does not
    // activate it: makeInstance restores the state in between. The plug-in keeps the addresses it
    // is given here, so the buffers must not move for as long as the instance lives.
    Instance (Host& h, const CaseSpec& spec, const LilvPlugin* plugin)
        : host (h)
    {
        // Leaves the handle null and startSize 0. The input buffer exists all the same, so
        // prepareBlock does its work on it in this case too.
        if (plugin == nullptr)
            return; // host-only: the loop without a plug-in

        instance = lilv_plugin_instantiate (plugin, host.settings.rate, host.features.data());
        // Thrown from the constructor, so the destructor does not run; there is no instance to
        // free at this point.
        if (instance == nullptr)
            throw std::runtime_error ("cannot instantiate " + spec.uri);

        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (numPorts, 0.0f);
        // lilv writes NaN for a port that declares no default, which is why the control ports test
        // for it below.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        // Sized in full before the loop, because it hands out the addresses of single elements;
        // growing the vector afterwards would leave the plug-in with stale pointers.
        controls.assign (numPorts, 0.0f);
        audio.resize (numPorts);

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, host.inputPort);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

            if (lilv_port_is_a (plugin, port, host.audioPort) ||
                lilv_port_is_a (plugin, port, host.cvPort))
            {
                // One block of silence for inputs and outputs alike. The host writes nothing into
                // it later, so audio inputs stay silent for the whole run.
                audio[i].assign ((size_t)host.settings.block, 0.0f);
                lilv_instance_connect_port (instance, i, audio[i].data());
            }
            else if (lilv_port_is_a (plugin, port, host.controlPort))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                // A name ending in * is compared without it: "grid_*" tests the first five
                // characters, so "grid_1_1" matches. Each match assigns, so the last matching
                // entry wins. Names must not be empty, as back() is called on them.
                for (const auto& [name, value] : spec.controls)
                    if (name == symbol ||
                        (name.back() == '*' &&
                         symbol.compare (0, name.size() - 1, name, 0, name.size() - 1) == 0))
                        controls[i] = value;
                // Control outputs are connected here as well, since the plug-in needs somewhere to
                // write them.
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, host.atomPort))
            {
                // Every atom input gets the same events: the transport and the keys (a plug-in
                // ignores what its port does not support).
                if (isInput)
                {
                    // Several atom inputs would share this one buffer, which works because the
                    // host changes it only between calls of run().
                    lilv_instance_connect_port (instance, i, input.get());
                }
                else
                {
                    // Each output needs a buffer of its own, as the plug-in writes a separate
                    // sequence to each.
                    outputs.push_back (std::make_unique<SequenceBuffer>());
                    lilv_instance_connect_port (instance, i, outputs.back()->get());
                }
            }
            else
            {
                // LV2 allows a null connection for ports marked connectionOptional, so a plug-in
                // that insists on a port of another class cannot be run by this host.
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }

        // The events are written once and their size noted; emptyInput then hides them by
        // shortening the sequence until prepareBlock (true) shows them.
        writeStartEvents();
        emptyInput();
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            // LV2 pairs deactivate with activate, so an instance that was not activated, say
            // because restoring its state threw, is only freed.
            if (active)
                lilv_instance_deactivate (instance);
            // Runs before the members are destroyed, so the plug-in is gone before the buffers it
            // points to.
            lilv_instance_free (instance);
        }
    }

    // A copy would free the same plug-in twice, and its ports would still point into the first
    // object's buffers.
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    /** Restores a saved state through the plug-in's state interface, as jalv loads a preset. */
    void restore (LilvState* state)
    {
        // Without a setter for port values only the state's properties are restored; the control
        // ports keep what the constructor gave them. A null state means that the case has none.
        if (instance != nullptr && state != nullptr)
            lilv_state_restore (state, instance, nullptr, nullptr, 0, host.features.data());
    }

    void activate()
    {
        if (instance != nullptr)
            lilv_instance_activate (instance);
        active = true;
    }

    /** Points the atom input at the start's events or at an empty sequence, and hands every
        output its whole capacity again, as a host does before each run(). */
    void prepareBlock (bool atStart)
    {
        LV2_Atom_Sequence* seq = input.get();
        // Switches the events on or off by size alone, without touching them. The size leaves out
        // the atom header, so a bare sequence body with nothing after it reads as an empty
        // sequence.
        seq->atom.size = atStart ? startSize : (uint32_t)sizeof (LV2_Atom_Sequence_Body);
        for (auto& out : outputs)
        {
            // The plug-in replaces type and size with those of what it wrote, so both are set
            // again before each run; otherwise it would take the size of its last sequence for the
            // room it has. The room is 32768 - 8 = 32760 bytes after the header.
            out->get()->atom.type = host.urids.chunk;
            out->get()->atom.size = (uint32_t)(out->capacity() - sizeof (LV2_Atom));
        }
    }

    LilvInstance* handle() const { return instance; }

    /** Note-ons the plug-in wrote in this block. */
    int countNoteOns()
    {
        int count = 0;
        for (auto& out : outputs)
        {
            const LV2_Atom_Sequence* seq = out->get();
            // Still the chunk type set by prepareBlock when the plug-in wrote nothing. What
            // follows the header is then left over from an earlier block and must not be counted.
            if (seq->atom.type != host.urids.sequence)
                continue;
            LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
            {
                // At least three bytes, since the velocity in msg[2] is read below.
                if (ev->body.type != host.urids.midiEvent || ev->body.size < 3)
                    continue;
                // The message bytes follow directly after the event's header.
                const auto* msg = reinterpret_cast<const uint8_t*> (ev + 1);
                // The mask drops the channel, so 0x93 counts like 0x90. A note-on with velocity 0
                // means note-off in MIDI and is left out.
                if ((msg[0] & 0xf0) == 0x90 && msg[2] > 0)
                    ++count;
            }
        }
        return count;
    }

    /** The peak absolute sample of the audio outputs in this block. */
    float peak() const
    {
        // Goes over the audio and CV buffers of inputs too; those hold zeros and do not raise the
        // peak. Ports of other kinds have empty vectors.
        float p = 0.0f;
        for (const auto& buffer : audio)
            for (float s : buffer)
                p = std::max (p, std::abs (s));
        return p;
    }

    /** What the host holds for this instance (buffers), to tell it from the plug-in's memory. */
    size_t hostBytes() const
    {
        // Counts the sample, control and atom buffers only; the small overhead of the vectors
        // themselves is left out.
        size_t bytes = input.capacity() + outputs.size() * Host::sequenceCapacity +
                       controls.size() * sizeof (float);
        for (const auto& buffer : audio)
            bytes += buffer.size() * sizeof (float);
        return bytes;
    }

private:
    void writeStartEvents()
    {
        auto& forge = host.forge;
        const auto& u = host.urids;
        // The forge is shared by all instances, so it is pointed at this one's input first. That
        // also resets its write position.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.get()),
                                   input.capacity());
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        // The transport, as jalv and Ardour describe it when it changes: rolling from frame 0,
        // bar 0 beat 0, 4/4 at 120 BPM. Ardour also gives the beat since the start.
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        // Every key written from here to the pop has to be followed by its one value. The types
        // matter as well, as a plug-in may ignore a value whose atom type it does not expect.
        lv2_atom_forge_object (&forge, &object, 0, u.position);
        lv2_atom_forge_key (&forge, u.frame);
        lv2_atom_forge_long (&forge, 0);
        lv2_atom_forge_key (&forge, u.speed);
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_key (&forge, u.barBeat);
        lv2_atom_forge_float (&forge, 0.0f);
        lv2_atom_forge_key (&forge, u.bar);
        lv2_atom_forge_long (&forge, 0);
        if (!host.settings.jalvPosition)
        {
            lv2_atom_forge_key (&forge, u.beat);
            lv2_atom_forge_double (&forge, 0.0);
        }
        lv2_atom_forge_key (&forge, u.beatUnit);
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, u.beatsPerBar);
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, u.beatsPerMinute);
        lv2_atom_forge_float (&forge, 120.0f);
        // Closes the object. Without it the notes below would be added to the size of the position
        // object as well and would not be events of their own.
        lv2_atom_forge_pop (&forge, &object);

        for (int key : heldKeys)
        {
            // Note-on on the first MIDI channel with velocity 100.
            const uint8_t noteOn[3] = {0x90, (uint8_t)key, 100};
            lv2_atom_forge_frame_time (&forge, 0);
            // Writes the header alone; the call after it adds the three bytes and pads them to
            // eight. With its time stamp a note takes 8 + 8 + 8 = 24 bytes, so the five keys take
            // 120.
            lv2_atom_forge_atom (&forge, sizeof (noteOn), u.midiEvent);
            lv2_atom_forge_write (&forge, noteOn, sizeof (noteOn));
        }
        lv2_atom_forge_pop (&forge, &sequence);
        // The size after the sequence's own header, read once everything is written; prepareBlock
        // puts it back for the first block.
        startSize = input.get()->atom.size;
    }

    void emptyInput() { input.get()->atom.size = (uint32_t)sizeof (LV2_Atom_Sequence_Body); }

    Host& host;
    LilvInstance* instance = nullptr;
    bool active = false;
    SequenceBuffer input;
    uint32_t startSize = 0;
    std::vector<std::unique_ptr<SequenceBuffer>> outputs;
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
};

// The one call the measurements time; a named function so that callgrind can count it alone
// (--toggle-collect='*runPluginBlock*').
__attribute__ ((noinline)) void runPluginBlock (LilvInstance* instance, uint32_t frames)
{
    // All cases pass through the same call and the same test, so the host-only figure contains
    // this overhead too and can be set against the others.
    if (instance != nullptr)
        lilv_instance_run (instance, frames);
    else
        asm volatile("" ::: "memory"); // host-only: the call without a plug-in
}

//==============================================================================
class StateCache
{
public:
    StateCache (Host& h, std::string folder)
        : host (h)
        , dir (std::move (folder))
    {
    }

    ~StateCache()
    {
        // The cache owns the states and callers only borrow them. This has to run while the Host
        // still exists.
        for (auto& [name, state] : states)
            lilv_state_free (state);
    }

    /** The state of a case: its chunk as the JUCE wrapper stores it, in a preset's Turtle. */
    LilvState* stateFor (const CaseSpec& spec, const LilvPlugin* plugin)
    {
        if (!spec.preset.empty())
            return presetFor (spec, plugin);
        if (spec.stateFile.empty())
            return nullptr;
        // Reading and encoding happen once per file, not once per instance. The key is the file
        // name alone although the text made below names the plug-in, so cases that share a state
        // file must share the plug-in's URI.
        if (const auto it = states.find (spec.stateFile); it != states.end())
            return it->second;

        const std::string path = dir + "/" + spec.stateFile;
        std::ifstream in (path, std::ios::binary);
        // Stops the program rather than going on with default settings, which would time a
        // different workload under this case's name.
        if (!in)
            throw std::runtime_error ("no state file " + path +
                                      " (scripts/run-lilv-bench.sh writes the states)");
        // The extra parentheses round the first argument keep the line from being parsed as the
        // declaration of a function.
        const std::vector<unsigned char> chunk ((std::istreambuf_iterator<char> (in)),
                                                std::istreambuf_iterator<char>());

        // The encoded chunk consists of letters, digits, dots and plus signs, so it can stand in a
        // quoted Turtle string without escapes.
        std::ostringstream ttl;
        ttl << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
            << "<urn:larkspur:bench-state>\n    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << spec.uri << "> ;\n"
            << "    state:state [\n        <" << spec.uri << ":StateString> \""
            << juceBase64 (chunk) << "\"\n    ] .\n";
        // Uses the map the plug-in was instantiated with, so that the keys and types in the state
        // have the numbers the plug-in knows.
        LilvState* state =
            lilv_state_new_from_string (host.world, &host.uridMap.map, ttl.str().c_str());
        if (state == nullptr)
            throw std::runtime_error ("lilv could not read the state made from " + path);
        // Stored only after the check, so that a failure leaves no null entry for a later call to
        // find.
        states[spec.stateFile] = state;
        return state;
    }

private:
    LilvState* presetFor (const CaseSpec& spec, const LilvPlugin* plugin)
    {
        // Includes the plug-in's URI because presets of different plug-ins can have the same
        // label.
        const auto key = spec.uri + "#" + spec.preset;
        if (const auto it = states.find (key); it != states.end())
            return it->second;

        LilvState* found = nullptr;
        LilvNode* presetClass = lilv_new_uri (host.world, LV2_PRESETS__Preset);
        LilvNode* label = lilv_new_uri (host.world, LILV_NS_RDFS "label");
        LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
        LILV_FOREACH (nodes, i, presets)
        {
            const LilvNode* preset = lilv_nodes_get (presets, i);
            // A bundle's manifest usually just points to the file that describes a preset. Loading
            // it first makes the label available to the query below.
            lilv_world_load_resource (host.world, preset);
            LilvNode* name = lilv_world_get (host.world, preset, label, nullptr);
            // Compared before the node is freed, as the string belongs to it. A preset without a
            // label does not match.
            const bool match = name != nullptr && spec.preset == lilv_node_as_string (name);
            lilv_node_free (name);
            if (match)
            {
                // Made while the list is still alive, since the preset node belongs to it. The
                // first preset with the label is taken.
                found = lilv_state_new_from_world (host.world, &host.uridMap.map, preset);
                break;
            }
        }
        lilv_nodes_free (presets);
        lilv_node_free (label);
        lilv_node_free (presetClass);
        // Tested only after the nodes are freed, so that the exception leaks none of them.
        if (found == nullptr)
            throw std::runtime_error ("no preset \"" + spec.preset + "\" for " + spec.uri);
        states[key] = found;
        return found;
    }

    Host& host;
    std::string dir;
    std::map<std::string, LilvState*> states;
};

// Brings up a fresh instance in the order instantiate, restore, activate, so that the plug-in has
// its settings before it starts. Returns null when the plug-in is not found; a failed
// instantiation or a missing state throws instead.
std::unique_ptr<Instance> makeInstance (Host& host, StateCache& states, const CaseSpec& spec)
{
    const LilvPlugin* plugin = nullptr;
    if (!spec.uri.empty())
    {
        plugin = host.pluginFor (spec);
        if (plugin == nullptr)
            return nullptr;
    }
    auto instance = std::make_unique<Instance> (host, spec, plugin);
    // Without a plug-in both names in the spec are empty, so stateFor returns null and restore
    // does nothing.
    instance->restore (states.stateFor (spec, plugin));
    instance->activate();
    return instance;
}

int64_t numBlocks (const Settings& s)
{
    // Rounds to the nearest whole block: 60 s at 44100 Hz in blocks of 128 are 20671.875, so 20672
    // are run. A length below half a block gives 0.
    return (int64_t)std::llround (s.seconds * s.rate / s.block);
}

/** The untimed first run of a case: what it plays, so that a silent plug-in (a state not
    restored, a transport not understood) is noticed before it is timed. */
struct Check
{
    int64_t noteOns = 0;
    float peak = 0.0f;
};

Check checkRun (Host& host, StateCache& states, const CaseSpec& spec)
{
    Check check;
    auto instance = makeInstance (host, states, spec);
    // A plug-in that is not found gives zeros, the same as a silent one; compare filters such
    // cases out beforehand.
    if (instance == nullptr)
        return check;
    const auto blocks = numBlocks (host.settings);
    for (int64_t b = 0; b < blocks; ++b)
    {
        instance->prepareBlock (b == 0);
        // Not through runPluginBlock, so that callgrind counts the timed runs only.
        if (instance->handle() != nullptr)
            lilv_instance_run (instance->handle(), (uint32_t)host.settings.block);
        // Has to be read after each block, because prepareBlock resets the outputs for the next
        // one.
        check.noteOns += instance->countNoteOns();
        check.peak = std::max (check.peak, instance->peak());
    }
    return check;
}

/** CPU seconds of run() over the configured audio length, in a fresh instance. */
double timedRun (Host& host, StateCache& states, const CaseSpec& spec)
{
    // Loading, restoring and activating happen before the clock is read. The result is not tested
    // for null, so the caller must have made sure that the plug-in is there, as compare does.
    auto instance = makeInstance (host, states, spec);
    const auto blocks = numBlocks (host.settings);
    const auto frames = (uint32_t)host.settings.block;
    LilvInstance* handle = instance->handle();

    const double start = threadCpuSeconds();
    for (int64_t b = 0; b < blocks; ++b)
    {
        instance->prepareBlock (b == 0);
        runPluginBlock (handle, frames);
    }
    // The difference is taken before the instance is destroyed, so tear-down is not timed either.
    return threadCpuSeconds() - start;
}

const CaseSpec* findCase (const std::vector<CaseSpec>& cases, const std::string& name)
{
    // The result points into the given vector, which the caller has to keep alive and unchanged.
    for (const auto& c : cases)
        if (c.name == name)
            return &c;
    return nullptr;
}

std::string fixed (double v, int digits)
{
    // Formats in a stream of its own, so that precision and notation set here do not stick to
    // std::cout.
    std::ostringstream s;
    s << std::fixed << std::setprecision (digits) << v;
    return s.str();
}

//==============================================================================
int compare (Host& host, StateCache& states, const Settings& settings)
{
    // Kept for the whole function, since chosen holds pointers into it.
    const auto cases = allCases (settings);
    std::vector<const CaseSpec*> chosen;
    for (const auto& name : settings.cases)
    {
        const auto* spec = findCase (cases, name);
        if (spec == nullptr)
        {
            // A name not in the table ends the run, as it is probably a typing error; a known
            // plug-in that is not installed is only skipped below.
            std::cerr << "unknown case: " << name << "\n";
            return 2;
        }
        if (!spec->uri.empty() && host.pluginFor (*spec) == nullptr)
        {
            std::cerr << "skipped, not installed: " << spec->name << " (" << spec->uri << ")\n";
            continue;
        }
        chosen.push_back (spec);
    }

    std::cout << "lilv host: " << settings.rate << " Hz, blocks of " << settings.block << ", "
              << settings.seconds << " s of audio per run, 120 BPM 4/4, transport position "
              << (settings.jalvPosition ? "as jalv sends it" : "as Ardour sends it")
              << " at the start only, keys C4 E4 G4 B4 D5 held from the start\n\n";

    std::cout << "Check run (untimed): note-ons per run and peak level\n";
    for (const auto* spec : chosen)
    {
        const auto check = checkRun (host, states, *spec);
        std::cout << "  " << std::left << std::setw (26) << spec->name << std::right
                  << std::setw (7) << check.noteOns << " notes, peak " << fixed (check.peak, 3)
                  << "   " << spec->what << "\n";
        // Ends the run before any timing, since figures for a silent Larkspur would look good and
        // mean nothing. For other plug-ins a count of 0 is only printed.
        if (spec->uri == LARKSPUR_LV2_URI && check.noteOns == 0)
        {
            std::cerr << "Larkspur played no note: the state or the transport did not reach it\n";
            return 1;
        }
    }

    std::map<std::string, std::vector<double>> figures;
    // The fixed seed gives the same sequence of orders each time the program is run with the same
    // cases.
    std::mt19937 shuffle (12345);
    for (int r = 0; r < settings.repetitions; ++r)
    {
        // Shuffles a copy, so that chosen keeps the order used for printing.
        auto order = chosen;
        std::shuffle (order.begin(), order.end(), shuffle);
        // Each repetition adds one figure per case, so that the same index in two lists means the
        // same repetition. The ratios below rely on it, and it holds as long as a case is listed
        // once.
        for (const auto* spec : order)
            figures[spec->name].push_back (timedRun (host, states, *spec));
        // Progress goes to stderr, where the carriage return overwrites the line; stdout keeps the
        // results alone.
        std::cerr << "\rrepetition " << (r + 1) << " of " << settings.repetitions << std::flush;
    }
    std::cerr << "\n";

    std::cout << "\nCPU seconds of run() per " << settings.seconds
              << " s of audio, median (min-max) of " << settings.repetitions
              << " interleaved repetitions:\n";
    for (const auto* spec : chosen)
    {
        const auto s = summarise (figures[spec->name]);
        std::cout << "  " << std::left << std::setw (26) << spec->name << std::right << "  "
                  << fixed (s.median, 5) << "  (" << fixed (s.min, 5) << "-" << fixed (s.max, 5)
                  << ")\n";
    }

    // Ratios: of the medians, and the spread of the same ratio within each repetition (the two
    // runs of one repetition are close in time, so that a busy moment of the machine touches both).
    auto ratio = [&] (const std::string& a, const std::string& b)
    {
        // A case that was not run has no entry and its ratio is left out, so the calls below can
        // name all pairs of interest.
        const auto fa = figures.find (a), fb = figures.find (b);
        if (fa == figures.end() || fb == figures.end())
            return;
        std::vector<double> perRepetition;
        // The two kinds of ratio can differ: with a = 2, 4, 9 and b = 1, 4, 3 the medians give 4 /
        // 3 = 1.333, while the ratios per repetition are 2, 1, 3 with a median of 2.
        for (size_t i = 0; i < fa->second.size() && i < fb->second.size(); ++i)
            perRepetition.push_back (fa->second[i] / fb->second[i]);
        const auto s = summarise (perRepetition);
        std::cout << "  " << std::left << std::setw (54) << (a + " / " + b) << std::right
                  << fixed (summarise (fa->second).median / summarise (fb->second).median, 3)
                  << "   (per repetition " << fixed (s.median, 3) << ", " << fixed (s.min, 3) << "-"
                  << fixed (s.max, 3) << ")\n";
    };
    std::cout << "\nRatios of medians (and the ratio within each repetition: median, min-max):\n";
    for (const char* own : {"larkspur-synth-off", "larkspur-synth-on", "larkspur-example"})
        for (const char* other : {"floor-parameters", "floor-empty", "qmidiarp-arp", "x42-stepseq"})
            ratio (own, other);
    ratio ("floor-parameters", "floor-empty");
    ratio ("floor-parameters", "qmidiarp-arp");
    ratio ("floor-empty", "qmidiarp-arp");
    return 0;
}

//==============================================================================
/** Many instances of one case in one process, each run once per cycle, as a host runs the
    plug-ins of many tracks. */
int manyInstances (Host& host, StateCache& states, const Settings& settings)
{
    const auto cases = allCases (settings);
    std::vector<const CaseSpec*> chosen;
    // Unlike compare, this passes over unknown names without a message, and drops host-only
    // because it has no plug-in to instantiate.
    for (const auto& name : settings.cases)
        if (const auto* spec = findCase (cases, name); spec != nullptr && !spec->uri.empty())
            chosen.push_back (spec);
    if (chosen.empty())
    {
        std::cerr << "--instances needs --cases with at least one plug-in\n";
        return 2;
    }

    const int n = settings.instances;
    const auto blocks = numBlocks (settings);
    const auto frames = (uint32_t)settings.block;

    if (settings.memory)
    {
        // One case, one set of instances, in this fresh process: resident memory as they are
        // added (each restored, activated and run for one block, so that its buffers are touched)
        // and after all of them have played the whole length.
        const auto& spec = *chosen.front();
        std::cout << "Resident memory with " << spec.name << " instances (" << spec.what
                  << "), blocks of " << settings.block << ":\n";
        // Read before the plug-in's bundle is loaded, so the growth with the first instance also
        // takes in the plug-in's library, its description and the cached state.
        const long before = residentBytes();
        std::cout << "  no instance: " << fixed (before / 1048576.0, 1) << " MiB\n";
        std::vector<std::unique_ptr<Instance>> instances;
        std::vector<long> rss;
        for (int i = 0; i < n; ++i)
        {
            instances.push_back (makeInstance (host, states, spec));
            instances.back()->prepareBlock (true);
            runPluginBlock (instances.back()->handle(), frames);
            rss.push_back (residentBytes());
            const int count = i + 1;
            // True for powers of two, which have a single bit set: with n = 10 it prints after 1,
            // 2, 4, 8 and 10 instances.
            if ((count & (count - 1)) == 0 || count == n)
                std::cout << "  " << std::setw (3) << count
                          << " instance(s): " << fixed (rss.back() / 1048576.0, 1) << " MiB\n";
        }
        // Starts at 1 because each instance has already had its first block, with the start
        // events, when it was added.
        for (int64_t b = 1; b < blocks; ++b)
            for (auto& instance : instances)
            {
                instance->prepareBlock (false);
                runPluginBlock (instance->handle(), frames);
            }
        const long after = residentBytes();
        std::cout << "  " << n << " instances after " << settings.seconds
                  << " s of audio: " << fixed (after / 1048576.0, 1) << " MiB\n";
        if (n >= 2)
        {
            // The first instance is left out because it carries the one-time costs. From 50 MiB
            // after the first to 68 MiB after the tenth is 18 / 9 = 2 MiB each. The test for n >=
            // 2 also keeps the divisor above zero.
            const double perInstance = (double)(rss.back() - rss.front()) / (n - 1);
            std::cout << "  growth per added instance (instance 2 to " << n
                      << "): " << fixed (perInstance / 1024.0, 0) << " KiB"
                      << " (of which the host's buffers "
                      << fixed (instances.front()->hostBytes() / 1024.0, 0) << " KiB)\n"
                      << "  the first instance (with the JUCE runtime and its message thread): "
                      << fixed ((rss.front() - before) / 1048576.0, 1) << " MiB\n";
        }
        return 0;
    }

    std::cout << n << " instances per case in one process, blocks of " << settings.block << ", "
              << settings.seconds << " s of audio per run; every instance runs once per cycle\n";
    std::map<std::string, std::vector<double>> cpu, processCpu;
    std::mt19937 shuffle (54321);
    for (int r = 0; r < settings.repetitions; ++r)
    {
        auto order = chosen;
        std::shuffle (order.begin(), order.end(), shuffle);
        for (const auto* spec : order)
        {
            // A new set for each case and repetition, destroyed at the end of this loop body, so
            // that instances of two cases are not alive at the same time.
            std::vector<std::unique_ptr<Instance>> instances;
            for (int i = 0; i < n; ++i)
                instances.push_back (makeInstance (host, states, *spec));
            const double start = threadCpuSeconds();
            const double processStart = processCpuSeconds();
            // Blocks outside, instances inside: each plug-in finds the caches as the others left
            // them. With the loops swapped, an instance would run its whole length undisturbed.
            for (int64_t b = 0; b < blocks; ++b)
                for (auto& instance : instances)
                {
                    instance->prepareBlock (b == 0);
                    runPluginBlock (instance->handle(), frames);
                }
            // Divided by the length of audio, so 0.6 s of CPU for 60 s of audio is stored as 0.01,
            // or 1 % of a core for all instances together.
            cpu[spec->name].push_back ((threadCpuSeconds() - start) / settings.seconds);
            processCpu[spec->name].push_back ((processCpuSeconds() - processStart) /
                                              settings.seconds);
        }
        std::cerr << "\rrepetition " << (r + 1) << " of " << settings.repetitions << std::flush;
    }
    std::cerr << "\n";
    std::cout << "CPU seconds per second of audio for all " << n
              << " instances, median (min-max) of " << settings.repetitions
              << " interleaved repetitions (audio thread; whole process in brackets):\n";
    for (const auto* spec : chosen)
    {
        const auto s = summarise (cpu[spec->name]);
        const auto p = summarise (processCpu[spec->name]);
        // The last figure shares the median among the instances, in milliseconds: 0.02 for 10
        // instances is 2 ms each per second of audio.
        std::cout << "  " << std::left << std::setw (26) << spec->name << std::right << "  "
                  << fixed (s.median, 4) << " (" << fixed (s.min, 4) << "-" << fixed (s.max, 4)
                  << ")  [process " << fixed (p.median, 4) << " (" << fixed (p.min, 4) << "-"
                  << fixed (p.max, 4) << ")]  = " << fixed (s.median / n * 1.0e3, 3)
                  << " ms per instance per second\n";
    }
    return 0;
}

void usage()
{
    std::cout
        << "Usage: LarkspurLilvBench --states DIR [options]\n"
           "  --states DIR        the folder of Larkspur's saved states (busy.state,\n"
           "                      busy-synth.state, example.state): scripts/run-lilv-bench.sh\n"
           "                      writes them with larkspur-render --save-state\n"
           "  --block N           block size (default 128)\n"
           "  --seconds S         audio per run (default 60)\n"
           "  --rate HZ           sample rate (default 48000)\n"
           "  --repetitions N     interleaved repetitions (default 9)\n"
           "  --cases A,B,...     the cases (default: the comparison); --list names them\n"
           "  --jalv-position     send the position without time:beat, as jalv does\n"
           "  --qmidiarp-preset P the arpeggiator's pattern (default \"Simple 16\")\n"
           "  --larkspur-bundle D Larkspur's LV2 bundle (default: the build's)\n"
           "  --bundle CASE=D     another bundle for one case (another build, say)\n"
           "  --instances N       N instances of each case in one process\n"
           "  --memory            with --instances: resident memory per added instance\n";
}
} // namespace

int main (int argc, char** argv)
{
    Settings settings;
    settings.cases = comparisonCases;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Captures i by reference and moves it on, so that the loop does not read the value as an
        // option. Without a value left it ends the program with 2.
        auto next = [&]() -> std::string
        {
            if (i + 1 >= argc)
            {
                std::cerr << arg << " needs a value\n";
                std::exit (2);
            }
            return argv[++i];
        };
        if (arg == "--states")
            settings.stateDir = next();
        else if (arg == "--block")
            settings.block = std::atoi (next().c_str());
        else if (arg == "--seconds")
            settings.seconds = std::atof (next().c_str());
        else if (arg == "--rate")
            settings.rate = std::atof (next().c_str());
        else if (arg == "--repetitions")
            settings.repetitions = std::max (1, std::atoi (next().c_str()));
        else if (arg == "--instances")
            settings.instances = std::atoi (next().c_str());
        else if (arg == "--memory")
            settings.memory = true;
        else if (arg == "--larkspur-bundle")
            settings.larkspurBundle = next();
        else if (arg == "--bundle")
        {
            const auto value = next();
            const auto equals = value.find ('=');
            if (equals == std::string::npos)
            {
                std::cerr << "--bundle needs CASE=FOLDER\n";
                return 2;
            }
            // Splits at the first equals sign, so the folder may contain more of them:
            // "x42-stepseq=/tmp/a=b" gives the folder "/tmp/a=b". A case named twice keeps the
            // last folder.
            settings.bundles[value.substr (0, equals)] = value.substr (equals + 1);
        }
        else if (arg == "--qmidiarp-preset")
            settings.qmidiarpPreset = next();
        else if (arg == "--jalv-position")
            settings.jalvPosition = true;
        else if (arg == "--cases")
        {
            // The list replaces the default instead of adding to it. Empty names are dropped, so
            // "a,,b" gives two cases.
            settings.cases.clear();
            std::stringstream list (next());
            for (std::string name; std::getline (list, name, ',');)
                if (!name.empty())
                    settings.cases.push_back (name);
        }
        else if (arg == "--list")
        {
            // Acts at once, so the descriptions reflect a --qmidiarp-preset given before --list
            // but not one after it.
            for (const auto& c : allCases (settings))
                std::cout << std::left << std::setw (26) << c.name << c.what << "\n";
            return 0;
        }
        else
        {
            usage();
            // An unknown option gets the same text as --help, but a failing exit code.
            return arg == "--help" ? 0 : 2;
        }
    }
    // Also catches text that is not a number, since atoi and atof turn it into 0.
    if (settings.block < 1 || settings.block > 8192 || settings.seconds <= 0.0)
    {
        std::cerr << "block size or length out of range\n";
        return 2;
    }

    try
    {
        // The order of these two matters: locals are destroyed in reverse, so the cached states
        // are freed before the world they were made in.
        Host host (settings);
        StateCache states (host, settings.stateDir);
        return settings.instances > 0 ? manyInstances (host, states, settings)
                                      : compare (host, states, settings);
    }
    catch (const std::exception& e)
    {
        // Failures to instantiate a plug-in or to read a state end up here and exit with 1; wrong
        // usage exits with 2.
        std::cerr << "LarkspurLilvBench: " << e.what() << "\n";
        return 1;
    }
}
