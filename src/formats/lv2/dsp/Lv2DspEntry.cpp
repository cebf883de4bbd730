// The LV2 plug-in's entry point: the descriptor hosts find by the bundle's URI, over
// Lv2DspInstance. Written against the LV2 headers alone; nothing of a plug-in framework.
#include "formats/lv2/dsp/Lv2DspInstance.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <cstring>
#include <memory>

namespace
{
// The handle is the bare pointer that instantiate gave the host. It must not be null and is valid
// only until cleanup.
Lv2DspInstance& instanceOf (LV2_Handle handle)
{
    return *static_cast<Lv2DspInstance*> (handle);
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*,
                        const LV2_Feature* const* features)
{
    // Nothing may escape into the host: a failure is an instance that is not made.
    try
    {
        // release() passes ownership to the host until cleanup. When create() refuses, for want of
        // urid:map or a positive sample rate, this yields null, which tells the host that
        // instantiation failed.
        return Lv2DspInstance::create (sampleRate, features).release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    instanceOf (handle).connect (port, data);
}

void activate (LV2_Handle handle)
{
    instanceOf (handle).activate();
}

void run (LV2_Handle handle, uint32_t numFrames)
{
    instanceOf (handle).run (numFrames);
}

void deactivate (LV2_Handle handle)
{
    instanceOf (handle).deactivate();
}

void cleanup (LV2_Handle handle)
{
    // Takes back the ownership given away in instantiate, so the instance is destroyed here
    // exactly once.
    std::unique_ptr<Lv2DspInstance> (static_cast<Lv2DspInstance*> (handle)).reset();
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store,
                            LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
{
    // The caller is C code, which an exception must not reach, so it becomes an error status.
    try
    {
        return instanceOf (handle).save (store, state);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                               LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
{
    try
    {
        return instanceOf (handle).restore (retrieve, state);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

uint32_t getOptions (LV2_Handle handle, LV2_Options_Option* options)
{
    return instanceOf (handle).getOptions (options);
}

uint32_t setOptions (LV2_Handle handle, const LV2_Options_Option* options)
{
    return instanceOf (handle).setOptions (options);
}

const void* extensionData (const char* uri)
{
    // Static, because the host keeps using the returned pointer after this call.
    static const LV2_State_Interface state{saveState, restoreState};
    static const LV2_Options_Interface options{getOptions, setOptions};
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return nullptr;
}

// The initialisers follow the field order of LV2_Descriptor. The URI has to match the one in the
// bundle's Turtle, by which hosts pick the descriptor.
const LV2_Descriptor pluginDescriptor{LARKSPUR_LV2_URI, instantiate, connectPort,  activate, run,
                                      deactivate,       cleanup,     extensionData};
} // namespace

// Hosts count up from 0 until they get null, so index 1 ends the search.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &pluginDescriptor : nullptr;
}
