/*
 * Puts a wrapper around the framework's plug-in factory so that the processing components it
 * creates reach the host inside a BlockSplittingComponent. GetPluginFactory builds the wrapper,
 * class queries pass through to the framework, and createInstance tells processors from other
 * objects by the interfaces they answer to. The newer factory interfaces are optional and offered
 * only if the framework's factory has them.
 */
#include "formats/vst3/BlockSplittingFactory.h"

#include "formats/vst3/BlockSplittingComponent.h"

namespace Larkspur::Vst3
{
using namespace Steinberg;

// Takes over the caller's reference to the factory without adding one; the destructor gives it
// back along with those the two queries obtained.
BlockSplittingFactory::BlockSplittingFactory (IPluginFactory* frameworkFactory)
    : factory (frameworkFactory)
    , factory2 (queryFrom<IPluginFactory2> (frameworkFactory, IPluginFactory2_iid))
    , factory3 (queryFrom<IPluginFactory3> (frameworkFactory, IPluginFactory3_iid))
{
}

BlockSplittingFactory::~BlockSplittingFactory()
{
    for (FUnknown* held : {static_cast<FUnknown*> (factory3), static_cast<FUnknown*> (factory2),
                           static_cast<FUnknown*> (factory)})
        if (held != nullptr)
            held->release();
}

tresult PLUGIN_API BlockSplittingFactory::queryInterface (const TUID requestedIid, void** obj)
{
    const bool offered = sameIid (requestedIid, FUnknown_iid) ||
                         sameIid (requestedIid, IPluginFactory_iid) ||
                         (factory2 != nullptr && sameIid (requestedIid, IPluginFactory2_iid)) ||
                         (factory3 != nullptr && sameIid (requestedIid, IPluginFactory3_iid));
    if (!offered)
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // One pointer serves all four ids, because the factory interfaces form a single line of
    // inheritance from FUnknown to IPluginFactory3.
    addRef();
    *obj = static_cast<IPluginFactory3*> (this);
    return kResultOk;
}

uint32 PLUGIN_API BlockSplittingFactory::addRef()
{
    return ++references;
}

uint32 PLUGIN_API BlockSplittingFactory::release()
{
    const auto left = --references;
    if (left == 0)
        delete this; // reference counted, as every VST3 object: the last release ends it
    return left;
}

tresult PLUGIN_API BlockSplittingFactory::getFactoryInfo (PFactoryInfo* info)
{
    return factory->getFactoryInfo (info);
}

int32 PLUGIN_API BlockSplittingFactory::countClasses()
{
    return factory->countClasses();
}

tresult PLUGIN_API BlockSplittingFactory::getClassInfo (int32 index, PClassInfo* info)
{
    return factory->getClassInfo (index, info);
}

tresult PLUGIN_API BlockSplittingFactory::getClassInfo2 (int32 index, PClassInfo2* info)
{
    // The guard is needed although queryInterface withholds the id: the pointer handed out for an
    // older interface is to the same object.
    return factory2 != nullptr ? factory2->getClassInfo2 (index, info) : kNotImplemented;
}

tresult PLUGIN_API BlockSplittingFactory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
    return factory3 != nullptr ? factory3->getClassInfoUnicode (index, info) : kNotImplemented;
}

tresult PLUGIN_API BlockSplittingFactory::setHostContext (FUnknown* context)
{
    return factory3 != nullptr ? factory3->setHostContext (context) : kNotImplemented;
}

tresult PLUGIN_API BlockSplittingFactory::createInstance (FIDString cid, FIDString requestedIid,
                                                          void** obj)
{
    // Received in a local first, so the host's pointer is not set to a bare processing component.
    void* made = nullptr;
    const auto result = factory->createInstance (cid, requestedIid, &made);
    if (result != kResultOk || made == nullptr)
    {
        *obj = nullptr;
        return result;
    }

    // Every interface derives from FUnknown alone, so the pointer is one to FUnknown as well.
    auto* object = static_cast<FUnknown*> (made);
    // Other objects, such as the edit controller, go out unwrapped with the reference the
    // framework gave them.
    if (!BlockSplittingComponent::isProcessingComponent (object))
    {
        *obj = made;
        return kResultOk;
    }

    // The wrapper starts with one reference and takes over the one on object. If it answers the
    // query itself, its count goes to 2 and the release below leaves the caller's 1. If the query
    // fails, the release takes it to 0, which destroys the wrapper and gives up its hold on the
    // framework's component.
    auto* wrapped = new BlockSplittingComponent (object);
    const auto answer = wrapped->queryInterface (requestedIid, obj);
    wrapped->release(); // the caller's reference, if any, is the one queryInterface added
    return answer;
}
} // namespace Larkspur::Vst3

// The module's entry point. The framework's own is compiled under another name (see the build),
// and this one hands its factory out wrapped.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API
LarkspurFrameworkGetPluginFactory();

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* framework = LarkspurFrameworkGetPluginFactory();
    if (framework == nullptr)
        return nullptr;
    return new Larkspur::Vst3::BlockSplittingFactory (framework);
}
