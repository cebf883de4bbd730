#pragma once

#include "core/SequencerCore.h"
#include "formats/lv2/dsp/Lv2DspState.h"
#include "formats/lv2/dsp/Lv2MidiOutput.h"
#include "formats/lv2/dsp/Lv2ParameterTable.h"
#include "formats/lv2/dsp/Lv2Urids.h"
#include "model/LiveSettings.h"

#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <atomic>
#include <memory>

class ProgramBank;

/** One instance of the LV2 plug-in, over the sequencer's core: the ports the bundle's Turtle
    declares (the framework's LV2 build's, index for index), parameters as patch:Set messages
    on the input sequence, the host's time:Position, and the state as that build saves it.

    Real time: run() allocates nothing, takes no lock and does work linear in the block's
    events, whatever their number, the block's length or the parameters changed. What it needs
    is made at instantiation for the longest block the host announced; a longer block is played
    in parts of that length. */
class Lv2DspInstance
{
public:
    /** Null when the host does not map URIDs (urid:map is the one feature that is required). */
    static std::unique_ptr<Lv2DspInstance> create (double sampleRate,
                                                   const LV2_Feature* const* features);
    ~Lv2DspInstance();

    enum Port : uint32_t
    {
        audioOutLeft = 0,
        audioOutRight = 1,
        eventsIn = 2,
        eventsOut = 3,
        latency = 4,
        freeWheeling = 5,
        enabled = 6,
        numPorts = 7
    };

    void connect (uint32_t port, void* data);
    void activate() {}
    void deactivate() {}
    void run (uint32_t numFrames);

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    uint32_t getOptions (LV2_Options_Option* options) const;
    uint32_t setOptions (const LV2_Options_Option* options);

    /** The longest part run() plays at once. */
    int getPartLength() const { return partLength; }

    static constexpr int defaultPartLength = 4096;
    static constexpr int longestPart = 16384;
    /** Room for a part's input MIDI (a flood beyond it keeps its releases first) and, beside
        it, for what the engine adds. */
    static constexpr int inputMidiBytes = 256 * 1024;
    static constexpr int engineMidiBytes = 256 * 1024;

private:
    Lv2DspInstance (double sampleRate, const LV2_URID_Map& map, const LV2_Log_Log* log,
                    int partLength);

    void applyParameters (const LV2_Atom_Event& event);
    void applyPatchSet (const LV2_Atom_Object& object);
    void setParameter (int index, int value);
    void applySettings (const Larkspur::Settings& settings);
    LV2_State_Status applyProgram (int program);
    ProgramBank& programs();

    /** The input's MIDI from cursor on, up to frame end, into midi at times from start. */
    void takeInputMidi (const LV2_Atom_Event*& cursor, int start, int end);
    void appendMidi (int sample, const void* data, int size);
    /** Where a part's audio from frame start goes: the host's buffer, or one of ours. */
    float* audioOut (int channel, int start);

    const LV2_URID_Map map;
    LV2_Log_Logger logger{};
    const Lv2Urids urids;
    const Lv2ParameterTable parameters;
    const juce::String stateKey, programKey;
    const LV2_URID stateUrid, programUrid;
    const double sampleRate;
    const int partLength;

    Larkspur::LiveSettings live;
    std::atomic<int> soloGrid{-1};
    SequencerCore core; // after what it reads
    Lv2DspState state;
    std::unique_ptr<ProgramBank> programBank; // read when a program is first asked for

    Lv2MidiOutput midiOutput;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> spareAudio; // where a channel no host buffer is connected to goes

    float* audioPorts[2]{};
    const LV2_Atom_Sequence* input = nullptr;
    LV2_Atom_Sequence* output = nullptr;
    float* latencyPort = nullptr;
    const float* enabledPort = nullptr;
    bool wasEnabled = true;

    JUCE_DECLARE_NON_COPYABLE (Lv2DspInstance)
};
