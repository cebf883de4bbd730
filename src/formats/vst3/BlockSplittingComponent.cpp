/*
 * Forwards a host's VST3 calls to the framework's component and reshapes audio blocks on the way.
 * The block size and sample size recorded after a successful setup, in initialize or
 * setupProcessing, decide which path process takes: no samples, refusal, straight through or in
 * parts. The part loop asks blockEvents for a part's length and event range, points copies of the
 * host's structures at that stretch, runs the framework on them and merges the silence flags at
 * the end. Undelivered events can wait in blockEvents for a later call; setActive drops them.
 */
#include "formats/vst3/BlockSplittingComponent.h"

#include <cstring>

namespace Larkspur::Vst3
{
using namespace Steinberg;

// Needs an object that offers both interfaces, which isProcessingComponent establishes beforehand:
// the forwarding methods use both pointers without a null test. The queries run before the body,
// so the object is already held twice when the reference passed in is given up.
BlockSplittingComponent::BlockSplittingComponent (FUnknown* frameworkComponent)
    : component (queryFrom<Vst::IComponent> (frameworkComponent, Vst::IComponent_iid))
    , processor (queryFrom<Vst::IAudioProcessor> (frameworkComponent, Vst::IAudioProcessor_iid))
{
    frameworkComponent->release(); // the two interfaces hold their own references
}

BlockSplittingComponent::~BlockSplittingComponent()
{
    if (processor != nullptr)
        processor->release();
    if (component != nullptr)
        component->release();
}

// A successful query adds a reference, so both are given back here and the object's count ends
// where it began.
bool BlockSplittingComponent::isProcessingComponent (FUnknown* object)
{
    auto* audio = queryFrom<Vst::IAudioProcessor> (object, Vst::IAudioProcessor_iid);
    auto* plain = queryFrom<Vst::IComponent> (object, Vst::IComponent_iid);
    const bool both = audio != nullptr && plain != nullptr;
    if (audio != nullptr)
        audio->release();
    if (plain != nullptr)
        plain->release();
    return both;
}

tresult PLUGIN_API BlockSplittingComponent::queryInterface (const TUID requestedIid, void** obj)
{
    // The class has two interface bases, each with its own FUnknown, so a plain cast to FUnknown
    // would be ambiguous. The identity query is answered through IComponent every time, which
    // gives a host comparing FUnknown pointers the same address.
    if (sameIid (requestedIid, FUnknown_iid) || sameIid (requestedIid, IPluginBase_iid) ||
        sameIid (requestedIid, Vst::IComponent_iid))
    {
        addRef();
        *obj = static_cast<Vst::IComponent*> (this);
        return kResultOk;
    }
    // Needs its own cast: this base lies at another address than IComponent, and the caller uses
    // the void pointer without any adjustment.
    if (sameIid (requestedIid, Vst::IAudioProcessor_iid))
    {
        addRef();
        *obj = static_cast<Vst::IAudioProcessor*> (this);
        return kResultOk;
    }
    // Everything else (the connection to the controller, program data, context requirements)
    // is the framework component's own.
    return component->queryInterface (requestedIid, obj);
}

uint32 PLUGIN_API BlockSplittingComponent::addRef()
{
    return ++references;
}

uint32 PLUGIN_API BlockSplittingComponent::release()
{
    // The count is read once, in the same atomic step that lowers it. The local copy is also what
    // can still be returned after the delete, when the member no longer exists.
    const auto left = --references;
    if (left == 0)
        delete this; // reference counted, as every VST3 object: the last release ends it
    return left;
}

tresult PLUGIN_API BlockSplittingComponent::initialize (FUnknown* context)
{
    const auto result = component->initialize (context);
    if (result != kResultOk)
        return result;
    // The framework sizes its buffers from a setup it starts with and keeps when a host sends
    // none; given here, that setup is one this component knows.
    Vst::ProcessSetup defaults{Vst::kRealtime, Vst::kSample32, defaultBlockSize, defaultSampleRate};
    // A refused setup does not make initialize fail; the recorded sizes then stay at their initial
    // values, 1024 samples and 32 bit.
    if (processor->setupProcessing (defaults) == kResultOk)
    {
        frameworkBlockSize = defaults.maxSamplesPerBlock;
        setUpSampleSize = defaults.symbolicSampleSize;
    }
    return result;
}

tresult PLUGIN_API BlockSplittingComponent::terminate()
{
    return component->terminate();
}

tresult PLUGIN_API BlockSplittingComponent::getControllerClassId (TUID classId)
{
    return component->getControllerClassId (classId);
}

tresult PLUGIN_API BlockSplittingComponent::setIoMode (Vst::IoMode mode)
{
    return component->setIoMode (mode);
}

int32 PLUGIN_API BlockSplittingComponent::getBusCount (Vst::MediaType type, Vst::BusDirection dir)
{
    return component->getBusCount (type, dir);
}

tresult PLUGIN_API BlockSplittingComponent::getBusInfo (Vst::MediaType type, Vst::BusDirection dir,
                                                        int32 index, Vst::BusInfo& bus)
{
    return component->getBusInfo (type, dir, index, bus);
}

tresult PLUGIN_API BlockSplittingComponent::getRoutingInfo (Vst::RoutingInfo& inInfo,
                                                            Vst::RoutingInfo& outInfo)
{
    return component->getRoutingInfo (inInfo, outInfo);
}

tresult PLUGIN_API BlockSplittingComponent::activateBus (Vst::MediaType type, Vst::BusDirection dir,
                                                         int32 index, TBool state)
{
    return component->activateBus (type, dir, index, state);
}

tresult PLUGIN_API BlockSplittingComponent::setActive (TBool state)
{
    blockEvents.clear(); // the plug-in starts afresh: no key of before may arrive in it
    return component->setActive (state);
}

tresult PLUGIN_API BlockSplittingComponent::setState (IBStream* state)
{
    return component->setState (state);
}

tresult PLUGIN_API BlockSplittingComponent::getState (IBStream* state)
{
    return component->getState (state);
}

tresult PLUGIN_API BlockSplittingComponent::setBusArrangements (Vst::SpeakerArrangement* inputs,
                                                                int32 numIns,
                                                                Vst::SpeakerArrangement* outputs,
                                                                int32 numOuts)
{
    return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API BlockSplittingComponent::getBusArrangement (Vst::BusDirection dir, int32 index,
                                                               Vst::SpeakerArrangement& arr)
{
    return processor->getBusArrangement (dir, index, arr);
}

tresult PLUGIN_API BlockSplittingComponent::canProcessSampleSize (int32 symbolicSampleSize)
{
    return processor->canProcessSampleSize (symbolicSampleSize);
}

uint32 PLUGIN_API BlockSplittingComponent::getLatencySamples()
{
    return processor->getLatencySamples();
}

tresult PLUGIN_API BlockSplittingComponent::setupProcessing (Vst::ProcessSetup& setup)
{
    // Without a size the framework would size its buffers for none; it keeps the last one.
    auto given = setup;
    if (given.maxSamplesPerBlock <= 0)
        given.maxSamplesPerBlock = frameworkBlockSize;
    // The framework gets a copy, so the host's own struct keeps the size it announced. After a
    // setup of 512, one that announces 0 is passed on as 512. The recorded sizes change only on
    // success, since process must compare against what the framework really runs with.
    const auto result = processor->setupProcessing (given);
    if (result == kResultOk)
    {
        frameworkBlockSize = given.maxSamplesPerBlock;
        setUpSampleSize = given.symbolicSampleSize;
    }
    return result;
}

tresult PLUGIN_API BlockSplittingComponent::setProcessing (TBool state)
{
    return processor->setProcessing (state);
}

uint32 PLUGIN_API BlockSplittingComponent::getTailSamples()
{
    return processor->getTailSamples();
}

tresult PLUGIN_API BlockSplittingComponent::process (Vst::ProcessData& data)
{
    // The order of the tests matters: an empty call is handled before its sample size is looked
    // at, and both later paths may rely on at least one sample in the setup's format. A block goes
    // straight through only if its length and its events both fit; either one alone sends it to
    // the parts.
    if (data.numSamples <= 0)
        return processWithoutSamples (data);
    if (data.symbolicSampleSize != setUpSampleSize)
        return refuse (data);
    if (data.numSamples <= frameworkBlockSize && blockEvents.fitInOnePart (data.inputEvents))
        return processor->process (data);
    return processInParts (data);
}

tresult BlockSplittingComponent::processWithoutSamples (Vst::ProcessData& data)
{
    blockEvents.keep (data.inputEvents);
    // Parameter changes still go through. Without buffers the framework runs no block, and what
    // it would put out is its input MIDI, handed back untouched.
    auto flush = data;
    // Only the copy is emptied, so the caller's data stays as it was. This also serves refused
    // blocks, whose sample count is above 0 and whose buffers must not reach the framework. The
    // input list is withheld because its events were just kept and would otherwise be delivered
    // twice.
    flush.numSamples = 0;
    flush.numInputs = flush.numOutputs = 0;
    flush.inputs = flush.outputs = nullptr;
    flush.inputEvents = nullptr;
    flush.outputEvents = nullptr;
    return processor->process (flush);
}

tresult BlockSplittingComponent::refuse (Vst::ProcessData& data)
{
    // The buffers hold at least the smaller of the two sizes.
    clearOutputs (data, sizeof (Vst::Sample32));
    for (int32 bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus)
        data.outputs[bus].silenceFlags = ~uint64{0};
    return processWithoutSamples (data);
}

tresult BlockSplittingComponent::processInParts (Vst::ProcessData& data)
{
    // The setup's format is also the block's here, as process has already turned away a block
    // where they differ.
    const bool doublePrecision = setUpSampleSize == Vst::kSample64;
    const auto total = data.numSamples;
    std::array<uint64, maxBuses> silentInEveryPart{};
    // Starts with all bits set and is narrowed by AND, so a channel counts as silent only if every
    // part reported it so: parts reporting binary 11 and 01 leave 01.
    silentInEveryPart.fill (~uint64{0});

    // A trial run at offset 0, before any event is ordered or any part processed. Whether it
    // succeeds depends on bus and channel counts but not on the offset, so the calls inside the
    // loop need no check.
    if (!pointBusesAt (data.inputs, data.numInputs, 0, doublePrecision, inputChannels,
                       inputParts) ||
        !pointBusesAt (data.outputs, data.numOutputs, 0, doublePrecision, outputChannels,
                       outputParts))
    {
        // More buses or channels than any layout of this plug-in: silence, not a crash.
        clearOutputs (data, doublePrecision ? sizeof (Vst::Sample64) : sizeof (Vst::Sample32));
        blockEvents.keep (data.inputEvents);
        return kResultOk;
    }

    blockEvents.beginBlock (data.inputEvents, total);
    // With 2500 samples, a framework size of 1024 and few events, the parts start at 0, 1024 and
    // 2048 and the last is 452 long. Events can make a part shorter, but its length is at least 1,
    // so the loop ends.
    for (int32 start = 0, length = 0; start < total; start += length)
    {
        int32 first = 0, end = 0;
        length = blockEvents.nextPart (start, juce::jmin (frameworkBlockSize, total - start), first,
                                       end);
        const bool isFirst = start == 0, isLast = start + length >= total;

        auto part = data;
        part.numSamples = length;
        pointBusesAt (data.inputs, data.numInputs, start, doublePrecision, inputChannels,
                      inputParts);
        pointBusesAt (data.outputs, data.numOutputs, start, doublePrecision, outputChannels,
                      outputParts);
        part.inputs = data.inputs != nullptr ? inputParts.data() : nullptr;
        part.outputs = data.outputs != nullptr ? outputParts.data() : nullptr;

        inputEvents.showPart (blockEvents, first, end, start);
        outputEvents.forwardTo (data.outputEvents, start);
        part.inputEvents = &inputEvents; // events kept from before come even without a list
        part.outputEvents = data.outputEvents != nullptr ? &outputEvents : nullptr;

        // Parameter changes apply from the block's start; what the plug-in reports goes back
        // once, with the block's last part.
        part.inputParameterChanges = isFirst ? data.inputParameterChanges : nullptr;
        part.outputParameterChanges = isLast ? data.outputParameterChanges : nullptr;

        if (data.processContext != nullptr)
        {
            // Copied afresh from the host's context for each part and moved by the distance from
            // the block's start, so changes made to the previous copy do not add up and the host's
            // context stays untouched.
            partContext = *data.processContext;
            advance (partContext, start);
            part.processContext = &partContext;
        }

        const auto result = processor->process (part);
        if (result != kResultOk)
        {
            // Ends the block's event order on this way out too, so that events no part has taken
            // are kept instead of lost.
            blockEvents.endBlock();
            return result;
        }

        // The framework wrote its flags into the part's bus copies, which the next part
        // overwrites, so they are gathered now.
        for (int32 bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus)
            silentInEveryPart[(size_t)bus] &= outputParts[(size_t)bus].silenceFlags;
    }

    blockEvents.endBlock();
    for (int32 bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus)
        data.outputs[bus].silenceFlags = silentInEveryPart[(size_t)bus];
    return kResultOk;
}

bool BlockSplittingComponent::pointBusesAt (const Vst::AudioBusBuffers* buses, int32 numBuses,
                                            int32 start, bool doublePrecision,
                                            BusChannels& channels,
                                            std::array<Vst::AudioBusBuffers, maxBuses>& parts) const
{
    // Absent buses count as success and leave the tables untouched; the caller then passes a null
    // pointer on instead of the old table.
    if (buses == nullptr)
        return true;
    if (numBuses > maxBuses)
        return false;

    for (int32 b = 0; b < numBuses; ++b)
    {
        const auto& bus = buses[b];
        auto& part = parts[(size_t)b];
        // Takes over the channel count and flags; only the pointer to the channel list is replaced
        // below. The 32 and 64 bit lists share storage in a union, so the one null test covers
        // both formats.
        part = bus;
        if (bus.channelBuffers32 == nullptr)
            continue;
        if (bus.numChannels > maxChannels)
            return false;

        auto& pointers = channels[(size_t)b];
        for (int32 c = 0; c < bus.numChannels; ++c)
        {
            // The offset counts samples, so the type must match the format: 1024 samples are 4096
            // bytes in 32 bit and 8192 in 64 bit. A null channel stays null, as adding to it would
            // make an invalid pointer look usable.
            if (doublePrecision)
                pointers[(size_t)c] =
                    bus.channelBuffers64[c] != nullptr ? bus.channelBuffers64[c] + start : nullptr;
            else
                pointers[(size_t)c] =
                    bus.channelBuffers32[c] != nullptr ? bus.channelBuffers32[c] + start : nullptr;
        }
        if (doublePrecision)
            part.channelBuffers64 = reinterpret_cast<Vst::Sample64**> (pointers.data());
        else
            part.channelBuffers32 = reinterpret_cast<Vst::Sample32**> (pointers.data());
    }
    return true;
}

// Walks the host's own buses and not the fixed tables, so it also works for a layout too large for
// them.
void BlockSplittingComponent::clearOutputs (const Vst::ProcessData& data, size_t bytesPerSample)
{
    // Zero bytes are a zero of either sample size.
    for (int32 b = 0; b < data.numOutputs && data.outputs != nullptr; ++b)
    {
        const auto& bus = data.outputs[b];
        for (int32 c = 0; c < bus.numChannels && bus.channelBuffers32 != nullptr; ++c)
            if (bus.channelBuffers32[c] != nullptr)
                std::memset (bus.channelBuffers32[c], 0, (size_t)data.numSamples * bytesPerSample);
    }
}

void BlockSplittingComponent::advance (Vst::ProcessContext& context, int32 samples)
{
    // Where the host's clock stands at the part's first sample.
    using Context = Vst::ProcessContext;
    if ((context.state & Context::kContTimeValid) != 0)
        context.continousTimeSamples += samples;
    // The continuous clock above runs on while the transport is stopped; the project position
    // below moves only during playback.
    if ((context.state & Context::kPlaying) == 0)
        return;
    context.projectTimeSamples += samples;
    // Musical time counts quarter notes: 22050 samples at tempo 120 and 44100 Hz give 22050 * 120
    // / 60 / 44100 = 1. Without a valid tempo and a positive rate the position stays at the
    // block's start.
    if ((context.state & Context::kProjectTimeMusicValid) != 0 &&
        (context.state & Context::kTempoValid) != 0 && context.sampleRate > 0.0)
        context.projectTimeMusic += samples * context.tempo / 60.0 / context.sampleRate;
}
} // namespace Larkspur::Vst3
