#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** The LV2 names and numbers the tests compare with, from lv2-dev's headers. */
namespace Lv2Names
{
extern const char* const atomString;
extern const char* const atomInt;
extern const char* const atomChunk;
extern const int success, errUnknown, errBadType, errNoProperty; // LV2_State_Status
extern const uint32_t podAndPortable;                            // LV2_State_Flags
} // namespace Lv2Names

/** A host of an LV2 binary in the test's own process, from the LV2 headers alone (lv2-dev's: this
    header shows none of them, so that a test compiled with a framework's copy of them on its
    include path uses them nowhere): it maps URIDs,
    gives the features a plug-in asks for, connects every port of the bundle's Turtle and builds
    the input atom sequence of each block (MIDI, time:Position, patch:Set). Nothing in run()
    allocates on the host's side: the buffers are made with the host. */
class Lv2TestHost
{
public:
    struct Setup
    {
        double sampleRate = 44100.0;
        int maxBlockLength = 4096; // announced as bufsz:maxBlockLength; 0: no options at all
        bool mapUrids = true;      // false: no urid:map, which the plug-in must refuse
        bool giveLog = true;       // false: no log:log, which is optional
        uint32_t outputCapacity = 1u << 20; // bytes of the output sequence's buffer
        int audioFrames = 1 << 16;          // the audio buffers' length
    };

    Lv2TestHost (const std::string& binaryPath, const Setup& setup);
    ~Lv2TestHost();

    bool hasInstance() const { return handle != nullptr; }
    double getSampleRate() const { return sampleRate; }
    /** Why there is no instance, when there is none. */
    const std::string& problem() const { return failure; }

    struct Position
    {
        double bpm = 120.0;
        double beat = 0.0; // quarter notes from the start, as the framework reads time:beat
        float speed = 1.0f;
        juce::int64 frame = 0;
        juce::int64 bar = 0;
        float beatsPerBar = 4.0f;
        int beatUnit = 4;
    };

    /** Events for the next run(), in time order. */
    void addMidi (int frame, std::vector<juce::uint8> bytes);
    void addPosition (int frame, const Position& position);
    void addParameter (int frame, const juce::String& identifier, float value);

    struct Event
    {
        juce::int64 frame; // within the block
        std::vector<juce::uint8> bytes;
        bool operator== (const Event& other) const
        {
            return frame == other.frame && bytes == other.bytes;
        }
    };

    /** Runs one block of the events added since the last; the MIDI it wrote. */
    std::vector<Event> run (int numFrames);
    /** The same, but the output stays in the host's buffer until outputEvents() reads it (so
        that nothing is allocated around the plug-in's run while allocations are counted). */
    void runOnly (int numFrames);
    std::vector<Event> outputEvents() const;

    const float* audio (int channel) const { return audioBuffers[(size_t)channel].data(); }
    void setEnabled (bool on) { enabledValue = on ? 1.0f : 0.0f; }

    /** The properties the plug-in stored, by key URI: type URI and bytes. */
    struct Property
    {
        std::string type;
        std::vector<char> value;
        uint32_t flags = 0;
    };
    using State = std::map<std::string, Property>;

    /** An LV2_State_Status. */
    using Status = int;
    Status save (State& state);
    Status restore (const State& state);

    uint32_t map (const char* uri);
    std::string unmap (uint32_t urid) const;

    /** What the plug-in logged. */
    std::vector<std::string> log;

    /** The descriptor's URI (null without a descriptor). */
    const char* pluginUri() const;

private:
    struct Lv2; // the LV2 structures: descriptor, features, options
    void clearInput();
    void* appendEvent (int frame, uint32_t type, uint32_t size);

    std::unique_ptr<Lv2> lv2;
    void* library = nullptr;
    void* handle = nullptr;
    std::string failure;

    std::map<std::string, uint32_t> uridByUri;
    std::vector<std::unique_ptr<std::string>> uriByUrid; // urid - 1; stable c_str()s

    double sampleRate = 44100.0;
    int32_t maxBlock = 0, nominalBlock = 0;
    float sampleRateOption = 0.0f;

    std::vector<std::vector<float>> audioBuffers;
    std::vector<uint64_t> inputStore, outputStore; // 8-byte aligned sequences
    uint32_t outputCapacity = 0;
    uint32_t sequenceType = 0;
    float latencyValue = 0.0f, freeWheelingValue = 0.0f, enabledValue = 1.0f;
};
