#pragma once

// A host of the built VST3 that speaks the module's interfaces itself: it loads the shared
// library, makes the processing component from the factory and builds every ProcessData by hand.
// JUCE's own hosting never sends what a careless host does (blocks longer than announced, no
// setupProcessing, sample sizes that contradict the setup, calls of 0 samples), so the tests and
// benchmarks that drive those calls use this one. Header only: the VST3 interfaces' definitions
// come with the framework built as a host (LarkspurHostJuce).
#include <juce_core/juce_core.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <dlfcn.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace DirectVst3
{
using namespace Steinberg;

inline bool sameIid (const TUID a, const TUID b)
{
    return FUnknownPrivate::iidEqual (a, b);
}

/** A host-owned event list; the plug-in reads its input from one and writes its output to
    another. Lives on the host's stack, so it counts no references. */
class EventList final : public Vst::IEventList
{
public:
    explicit EventList (size_t reserve = 32768) { events.reserve (reserve); }

    int32 PLUGIN_API getEventCount() override { return (int32)events.size(); }
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return kInvalidArgument;
        e = events[(size_t)index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, Vst::IEventList_iid) || sameIid (iid, FUnknown_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    void noteOn (int32 offset, int16 pitch, float velocity = 0.8f, int16 channel = 0)
    {
        Vst::Event e{};
        e.type = Vst::Event::kNoteOnEvent;
        e.sampleOffset = offset;
        e.noteOn.channel = channel;
        e.noteOn.pitch = pitch;
        e.noteOn.velocity = velocity;
        e.noteOn.noteId = -1;
        events.push_back (e);
    }
    void noteOff (int32 offset, int16 pitch, int16 channel = 0)
    {
        Vst::Event e{};
        e.type = Vst::Event::kNoteOffEvent;
        e.sampleOffset = offset;
        e.noteOff.channel = channel;
        e.noteOff.pitch = pitch;
        e.noteOff.noteId = -1;
        events.push_back (e);
    }

    std::vector<Vst::Event> events;
};

/** One parameter's changes in a block. */
class ParameterQueue final : public Vst::IParamValueQueue
{
public:
    explicit ParameterQueue (Vst::ParamID parameter)
        : id (parameter)
    {
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32)points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;
        offset = points[(size_t)index].first;
        value = points[(size_t)index].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back (offset, value);
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

/** The parameter changes of one block. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    ParameterChanges() { queues.reserve (256); }

    int32 PLUGIN_API getParameterCount() override { return (int32)queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t)index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id,
                                                        int32& index) override
    {
        if (queues.size() == queues.capacity())
            return nullptr; // the queues must not move while the plug-in holds one
        index = getParameterCount();
        queues.emplace_back (id);
        return &queues.back();
    }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    /** A change at the block's start of a parameter named by its identifier (the framework's
        VST3 wrapper numbers parameters by the identifier's hash, kept positive). */
    void set (const char* identifier, double normalised)
    {
        const auto id = (Vst::ParamID)juce::String (identifier).hashCode() & 0x7fffffffu;
        int32 index = 0, point = 0;
        if (auto* queue = addParameterData (id, index))
            queue->addPoint (0, normalised, point);
    }

    std::vector<ParameterQueue> queues;
};

/** What one process call carries besides its length. */
struct Block
{
    int32 numSamples = 512;
    EventList* input = nullptr;
    ParameterChanges* parameters = nullptr;
    bool withOutputs = true;
    /** The sample size the call claims; the buffers are of the size the test built. */
    std::optional<int32> claimedSampleSize;
    bool doubleBuffers = false;
};

/** The loaded module and one processing component of it, active and processing. */
class Plugin
{
public:
    explicit Plugin (const std::string& bundle)
    {
        const auto library = bundle + "/Contents/x86_64-linux/Larkspur.so";
        module = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return;
        using Entry = bool (*) (void*);
        if (auto* entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry")))
            entered = entry (module);
        using GetFactory = IPluginFactory* (*)();
        auto* getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            return;

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info{};
            if (factory->getClassInfo (i, &info) != kResultOk ||
                std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;
            void* made = nullptr;
            if (factory->createInstance (info.cid, Vst::IComponent_iid, &made) != kResultOk)
                continue;
            component = static_cast<Vst::IComponent*> (made);
            void* audio = nullptr;
            if (component->queryInterface (Vst::IAudioProcessor_iid, &audio) == kResultOk)
                processor = static_cast<Vst::IAudioProcessor*> (audio);
            break;
        }
        if (component != nullptr)
            component->initialize (nullptr);
    }

    ~Plugin()
    {
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        using Exit = bool (*)();
        if (module != nullptr && entered)
            if (auto* exit = reinterpret_cast<Exit> (dlsym (module, "ModuleExit")))
                exit();
        // The module stays loaded: the framework keeps singletons that outlive it.
    }

    bool loaded() const { return processor != nullptr; }

    bool canProcess64() { return processor->canProcessSampleSize (Vst::kSample64) == kResultTrue; }

    /** setupProcessing with the announced maximum block, or none when nullopt. */
    tresult setup (std::optional<int32> maxBlock, int32 sampleSize = Vst::kSample32,
                   double rate = 48000.0)
    {
        sampleRate = rate;
        if (!maxBlock)
            return kResultOk;
        Vst::ProcessSetup setup{};
        setup.processMode = Vst::kRealtime;
        setup.symbolicSampleSize = sampleSize;
        setup.maxSamplesPerBlock = *maxBlock;
        setup.sampleRate = rate;
        const auto result = processor->setupProcessing (setup);
        if (result == kResultOk)
            setUpSize = sampleSize;
        return result;
    }

    /** The sample size the plug-in took in the last setup (32 bits until one is taken). */
    int32 setUpSampleSize() const { return setUpSize; }

    /** Activates every bus, then the component, then processing. */
    void start()
    {
        for (auto type : {Vst::kAudio, Vst::kEvent})
            for (auto dir : {Vst::kInput, Vst::kOutput})
                for (int32 i = 0; i < component->getBusCount (type, dir); ++i)
                    component->activateBus (type, dir, i, true);
        outputChannels = 0;
        for (int32 i = 0; i < component->getBusCount (Vst::kAudio, Vst::kOutput); ++i)
        {
            Vst::BusInfo info{};
            component->getBusInfo (Vst::kAudio, Vst::kOutput, i, info);
            outputChannels += info.channelCount;
        }
        component->setActive (true);
        processor->setProcessing (true);
        active = true;
    }

    void play() { playing = true; }
    void stop() { playing = false; }

    /** Runs one call; the output events land in `events` as text at their transport sample
        ("1024 on ch10 60"), the transport advances while playing. */
    tresult process (const Block& block)
    {
        const bool doubles = block.doubleBuffers;
        const auto length = (size_t)juce::jmax (0, block.numSamples);
        // Exactly the block's length, so that ASan sees a write past its end; kept while the
        // length stays, so that a benchmark times the plug-in rather than the host.
        if (floats.size() != (size_t)outputChannels || floats.empty() || floats[0].size() != length)
        {
            floats.assign ((size_t)outputChannels, std::vector<float> (length));
            doublesStore.assign ((size_t)outputChannels, std::vector<double> (length));
        }
        for (auto& channel : floats)
            std::fill (channel.begin(), channel.end(), 0.25f);
        for (auto& channel : doublesStore)
            std::fill (channel.begin(), channel.end(), 0.25);
        floatPointers.clear();
        doublePointers.clear();
        for (auto& channel : floats)
            floatPointers.push_back (channel.data());
        for (auto& channel : doublesStore)
            doublePointers.push_back (channel.data());

        Vst::AudioBusBuffers bus{};
        bus.numChannels = outputChannels;
        if (doubles)
            bus.channelBuffers64 = doublePointers.data();
        else
            bus.channelBuffers32 = floatPointers.data();

        Vst::ProcessContext context{};
        context.state =
            Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid |
            Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kBarPositionValid |
            Vst::ProcessContext::kContTimeValid | (playing ? Vst::ProcessContext::kPlaying : 0u);
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        context.projectTimeSamples = position;
        context.continousTimeSamples = position;
        context.projectTimeMusic = (double)position * 2.0 / sampleRate;
        context.barPositionMusic = 4.0 * std::floor (context.projectTimeMusic / 4.0);

        output.events.clear();
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = block.claimedSampleSize.value_or (setUpSize);
        data.numSamples = block.numSamples;
        data.numInputs = 0;
        data.numOutputs = block.withOutputs ? 1 : 0;
        data.outputs = block.withOutputs ? &bus : nullptr;
        data.inputParameterChanges = block.parameters;
        data.inputEvents = block.input;
        data.outputEvents = &output;
        data.processContext = &context;

        const auto result = processor->process (data);
        if (recording)
            for (const auto& e : output.events)
                record (e);
        if (playing)
            position += block.numSamples;
        return result;
    }

    /** The output buffers of the last call, as floats (those the call used). */
    bool lastOutputIsSilent() const
    {
        for (const auto& channel : floats)
            for (auto sample : channel)
                if (sample != 0.0f)
                    return false;
        return true;
    }

    /** Notes of the output that started and did not end, as "ch10 60". */
    std::vector<std::string> soundingNotes() const
    {
        std::vector<std::string> notes;
        for (int channel = 0; channel < 16; ++channel)
            for (int note = 0; note < 128; ++note)
                if (sounding[channel][note] > 0)
                    notes.push_back ("ch" + std::to_string (channel + 1) + " " +
                                     std::to_string (note));
        return notes;
    }

    int noteOnsOn (int channel) const { return noteOns[channel - 1]; }

    std::vector<std::string> events;
    bool recording = true; // a benchmark leaves the output unread
    juce::int64 position = 0;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;

private:
    void record (const Vst::Event& e)
    {
        const auto at = std::to_string (position + e.sampleOffset);
        if (e.type == Vst::Event::kNoteOnEvent && e.noteOn.velocity > 0.0f)
        {
            const auto channel = juce::jlimit (0, 15, (int)e.noteOn.channel);
            const auto pitch = juce::jlimit (0, 127, (int)e.noteOn.pitch);
            events.push_back (at + " on ch" + std::to_string (channel + 1) + " " +
                              std::to_string (pitch));
            ++sounding[channel][pitch];
            ++noteOns[channel];
        }
        else if (e.type == Vst::Event::kNoteOnEvent || e.type == Vst::Event::kNoteOffEvent)
        {
            const bool on = e.type == Vst::Event::kNoteOnEvent;
            const auto channel =
                juce::jlimit (0, 15, (int)(on ? e.noteOn.channel : e.noteOff.channel));
            const auto pitch = juce::jlimit (0, 127, (int)(on ? e.noteOn.pitch : e.noteOff.pitch));
            events.push_back (at + " off ch" + std::to_string (channel + 1) + " " +
                              std::to_string (pitch));
            sounding[channel][pitch] = 0;
        }
    }

    void* module = nullptr;
    bool entered = false, active = false, playing = false;
    IPluginFactory* factory = nullptr;
    double sampleRate = 48000.0;
    int32 setUpSize = Vst::kSample32;
    int32 outputChannels = 0;
    std::vector<std::vector<float>> floats;
    std::vector<std::vector<double>> doublesStore;
    std::vector<float*> floatPointers;
    std::vector<double*> doublePointers;
    EventList output;
    int sounding[16][128]{};
    int noteOns[16]{};
};
} // namespace DirectVst3
