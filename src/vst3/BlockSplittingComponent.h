#pragma once

#include "vst3/ChunkEvents.h"

#include <array>
#include <atomic>

namespace Larkspur::Vst3
{
/** The plug-in's VST3 component as hosts see it: every call goes to the framework's component,
    except that a block longer than the host announced in setupProcessing is processed in parts
    of the announced size.

    The framework's wrapper hands the plug-in buffers of the announced size; a longer block
    would be written past their end. VST3 forbids such blocks, but a host that sends one must
    not take the plug-in, and itself, down. The parts see the audio, events and transport of
    their stretch of the block, so the result is the block's own. */
class BlockSplittingComponent final : public Steinberg::Vst::IComponent,
                                      public Steinberg::Vst::IAudioProcessor
{
public:
    /** Takes over one reference to the framework's component. */
    explicit BlockSplittingComponent (Steinberg::FUnknown* frameworkComponent);
    ~BlockSplittingComponent();

    /** Whether this object is the processing component (not the edit controller). */
    static bool isProcessingComponent (Steinberg::FUnknown* object);

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requestedIid,
                                                  void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType type,
                                             Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type,
                                              Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index,
                                              Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo& inInfo,
                                                  Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type,
                                               Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 index,
                                               Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
                                                      Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                      Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API
    getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                       Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API
    canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

private:
    static constexpr int maxBuses = 16, maxChannels = 32;
    using BusChannels = std::array<std::array<void*, maxChannels>, maxBuses>;

    Steinberg::tresult processInParts (Steinberg::Vst::ProcessData& data);
    bool pointBusesAt (const Steinberg::Vst::AudioBusBuffers* buses, Steinberg::int32 numBuses,
                       Steinberg::int32 start, bool doublePrecision, BusChannels& channels,
                       std::array<Steinberg::Vst::AudioBusBuffers, maxBuses>& parts) const;
    static void clearOutputs (const Steinberg::Vst::ProcessData& data);
    static void advance (Steinberg::Vst::ProcessContext& context, Steinberg::int32 samples);

    std::atomic<Steinberg::uint32> references{1};
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::int32 announcedBlockSize = 0;

    // Per part of a long block; only the audio thread touches them.
    BusChannels inputChannels{}, outputChannels{};
    std::array<Steinberg::Vst::AudioBusBuffers, maxBuses> inputParts{}, outputParts{};
    ChunkEvents inputEvents, outputEvents;
    Steinberg::Vst::ProcessContext partContext{};

    JUCE_DECLARE_NON_COPYABLE (BlockSplittingComponent)
};
} // namespace Larkspur::Vst3
