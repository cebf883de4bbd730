#pragma once

#include "formats/vst3/BlockEvents.h"
#include "formats/vst3/ChunkEvents.h"

#include <array>
#include <atomic>

namespace Larkspur::Vst3
{
/** The plug-in's VST3 component as hosts see it: every call goes to the framework's component,
    except that process never hands it a block it cannot take.

    - The framework's wrapper hands the plug-in buffers of the block size it was set up with; a
      longer block would be written past their end. Such a block is processed in parts of that
      size. A host that announces no size, or one of 0 or less, leaves the framework at the size
      this component last gave it (its defaults, given at initialize).
    - A part also takes no more events than the framework's MIDI buffer holds without growing
      (see BlockEvents), so that a flood of events costs linear time and no allocation.
    - A block that claims another sample size than the setup is refused with silence: which of
      the two its buffers have cannot be known.
    - The events of a call that processes no samples (or of a refused block) are kept for the
      next block's first sample; the framework would otherwise pass them by the plug-in, or hand
      them straight back to the host.

    VST3 forbids most of these calls, but a host that sends them must not take the plug-in, and
    itself, down, nor leave a key held. The parts see the audio, events and transport of their
    stretch of the block, so the result is the block's own. */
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

    /** What the framework's component starts with, told to it at initialize so that its sizes
        are known here. */
    static constexpr Steinberg::int32 defaultBlockSize = 1024;
    static constexpr double defaultSampleRate = 44100.0;

    Steinberg::tresult processInParts (Steinberg::Vst::ProcessData& data);
    Steinberg::tresult processWithoutSamples (Steinberg::Vst::ProcessData& data);
    Steinberg::tresult refuse (Steinberg::Vst::ProcessData& data);
    bool pointBusesAt (const Steinberg::Vst::AudioBusBuffers* buses, Steinberg::int32 numBuses,
                       Steinberg::int32 start, bool doublePrecision, BusChannels& channels,
                       std::array<Steinberg::Vst::AudioBusBuffers, maxBuses>& parts) const;
    static void clearOutputs (const Steinberg::Vst::ProcessData& data, size_t bytesPerSample);
    static void advance (Steinberg::Vst::ProcessContext& context, Steinberg::int32 samples);

    std::atomic<Steinberg::uint32> references{1};
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    // The setup the framework's component processes with.
    Steinberg::int32 frameworkBlockSize = defaultBlockSize;
    Steinberg::int32 setUpSampleSize = Steinberg::Vst::kSample32;

    // Per block and part; only the audio thread touches them.
    BlockEvents blockEvents;
    BusChannels inputChannels{}, outputChannels{};
    std::array<Steinberg::Vst::AudioBusBuffers, maxBuses> inputParts{}, outputParts{};
    ChunkEvents inputEvents, outputEvents;
    Steinberg::Vst::ProcessContext partContext{};

    JUCE_DECLARE_NON_COPYABLE (BlockSplittingComponent)
};
} // namespace Larkspur::Vst3
