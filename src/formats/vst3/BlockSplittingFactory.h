/*
 * Declares one reference-counted object that answers all three generations of the VST3 factory
 * interface. Hosts reach the newer calls through queryInterface, and ask createInstance for an
 * object by class identifier and interface identifier.
 */
#pragma once

#include "formats/vst3/Vst3Interfaces.h"

#include <atomic>

namespace Larkspur::Vst3
{
/** The module's factory as hosts see it: the framework's own, except that the processing
    component it makes is wrapped in a BlockSplittingComponent. */
class BlockSplittingFactory final : public Steinberg::IPluginFactory3
{
public:
    /** Takes over one reference to the framework's factory. */
    explicit BlockSplittingFactory (Steinberg::IPluginFactory* frameworkFactory);
    ~BlockSplittingFactory();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requestedIid,
                                                  void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index,
                                                Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid,
                                                  Steinberg::FIDString requestedIid,
                                                  void** obj) override;
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index,
                                                 Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index,
                                                       Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

private:
    // Starts at one, so whoever constructs the object already holds a reference; atomic, so that
    // counts changed on different threads are not lost.
    std::atomic<Steinberg::uint32> references{1};
    // One pointer per generation, because getClassInfo2 is first declared in IPluginFactory2, and
    // getClassInfoUnicode and setHostContext in IPluginFactory3.
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::IPluginFactory2* factory2 = nullptr;
    Steinberg::IPluginFactory3* factory3 = nullptr;

    // A copy would share these raw pointers without holding references of its own.
    JUCE_DECLARE_NON_COPYABLE (BlockSplittingFactory)
};
} // namespace Larkspur::Vst3
