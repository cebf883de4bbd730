// Applies an LV2 preset to the built plug-in the way lilv-based hosts (jalv, Ardour) do, and
// reports whether the plug-in then holds the preset's state:
//   LV2_PATH=... larkspur-lv2-preset-restore PLUGIN_URI PRESET_URI STATE_PROPERTY_URI
// The preset is found through lilv's world (so LV2_PATH must reach its bundle), read with
// lilv_state_new_from_world and applied with lilv_state_restore, as jalv does. The plug-in's state
// is then saved through its own state interface and the value stored under STATE_PROPERTY_URI is
// compared with the one in the preset; a fresh instance must hold a different value, or nothing
// would be proven. Exit code 0 when the preset's state was applied, 1 otherwise, 2 on bad use.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** urid:map and urid:unmap over one table. */
class UridTable
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [it, inserted] = ids.emplace (uri, (LV2_URID)(uris.size() + 1));
        if (inserted)
            uris.push_back (it->first);
        return it->second;
    }

    const char* unmap (LV2_URID id) const
    {
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeatureData{this, [] (LV2_URID_Map_Handle h, const char* uri)
                                { return static_cast<UridTable*> (h)->map (uri); }};
    LV2_URID_Unmap unmapFeatureData{this, [] (LV2_URID_Unmap_Handle h, LV2_URID id)
                                    { return static_cast<const UridTable*> (h)->unmap (id); }};

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

struct WorldDeleter
{
    void operator() (LilvWorld* w) const { lilv_world_free (w); }
};
struct NodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};
struct InstanceDeleter
{
    void operator() (LilvInstance* i) const { lilv_instance_free (i); }
};
struct StateDeleter
{
    void operator() (LilvState* s) const { lilv_state_free (s); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

/** What the plug-in stores under one key when asked to save. */
struct SavedProperty
{
    LV2_URID key = 0;
    LV2_URID type = 0;
    std::string value;
    bool found = false;
};

LV2_State_Status storeProperty (LV2_State_Handle handle, uint32_t key, const void* value,
                                size_t size, uint32_t type, uint32_t)
{
    auto& saved = *static_cast<SavedProperty*> (handle);
    if (key == saved.key)
    {
        // An atom:String includes its terminating zero.
        const auto* text = static_cast<const char*> (value);
        saved.value.assign (text, size > 0 && text[size - 1] == 0 ? size - 1 : size);
        saved.type = type;
        saved.found = true;
    }
    return LV2_STATE_SUCCESS;
}

void ignorePortValue (const char*, void*, const void*, uint32_t, uint32_t) {}

/** The plug-in's own save of the property, or an empty optional-like result. */
SavedProperty saveProperty (LilvInstance* instance, LV2_URID key,
                            const LV2_Feature* const* features)
{
    SavedProperty saved;
    saved.key = key;
    const auto* iface = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (iface != nullptr && iface->save != nullptr)
        iface->save (lilv_instance_get_handle (instance), storeProperty, &saved,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    return saved;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: larkspur-lv2-preset-restore PLUGIN_URI PRESET_URI "
                     "STATE_PROPERTY_URI\n";
        return 2;
    }
    const std::string pluginUri = argv[1], presetUri = argv[2], propertyUri = argv[3];

    std::unique_ptr<LilvWorld, WorldDeleter> world (lilv_world_new());
    lilv_world_load_all (world.get());

    const Node pluginNode (lilv_new_uri (world.get(), pluginUri.c_str()));
    const auto* plugin =
        lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), pluginNode.get());
    if (plugin == nullptr)
    {
        std::cerr << "no plug-in " << pluginUri << " on LV2_PATH\n";
        return 1;
    }

    // The preset must be one the world lists for the plug-in, as a host's preset menu shows.
    const Node presetClass (lilv_new_uri (world.get(), LV2_PRESETS__Preset));
    const Node presetNode (lilv_new_uri (world.get(), presetUri.c_str()));
    bool listed = false;
    {
        LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass.get());
        LILV_FOREACH (nodes, i, presets)
        {
            if (lilv_node_equals (lilv_nodes_get (presets, i), presetNode.get()))
                listed = true;
        }
        lilv_nodes_free (presets);
    }
    if (!listed)
    {
        std::cerr << "the plug-in's presets do not include " << presetUri << "\n";
        return 1;
    }
    lilv_world_load_resource (world.get(), presetNode.get());

    UridTable urids;
    const auto maxBlock = (int32_t)512;
    const auto minBlock = (int32_t)1;
    const auto sampleRate = 48000.0f;
    const LV2_Options_Option options[]{
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
         urids.map (LV2_ATOM__Int), &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t),
         urids.map (LV2_ATOM__Int), &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"),
         sizeof (float), urids.map (LV2_ATOM__Float), &sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapFeature{LV2_URID__map, &urids.mapFeatureData};
    const LV2_Feature unmapFeature{LV2_URID__unmap, &urids.unmapFeatureData};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options,
                                     const_cast<LV2_Options_Option*> (options)};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* const features[]{&mapFeature, &unmapFeature, &optionsFeature,
                                        &boundedFeature, nullptr};

    std::unique_ptr<LilvInstance, InstanceDeleter> instance (
        lilv_plugin_instantiate (plugin, sampleRate, features));
    if (instance == nullptr)
    {
        std::cerr << "cannot instantiate " << pluginUri << "\n";
        return 1;
    }

    const auto key = urids.map (propertyUri.c_str());
    const auto fresh = saveProperty (instance.get(), key, features);

    std::unique_ptr<LilvState, StateDeleter> state (
        lilv_state_new_from_world (world.get(), &urids.mapFeatureData, presetNode.get()));
    if (state == nullptr)
    {
        std::cerr << "lilv cannot read the preset " << presetUri << "\n";
        return 1;
    }
    std::cout << "preset: " << presetUri << "\nlabel: "
              << (lilv_state_get_label (state.get()) != nullptr ? lilv_state_get_label (state.get())
                                                                : "(none)")
              << "\n";

    // The value the preset holds, read from the world as a host's Turtle reader sees it.
    std::string presetValue;
    {
        const Node stateProperty (lilv_new_uri (world.get(), LV2_STATE__state));
        const Node valueProperty (lilv_new_uri (world.get(), propertyUri.c_str()));
        const Node body (
            lilv_world_get (world.get(), presetNode.get(), stateProperty.get(), nullptr));
        const Node value (
            body != nullptr ? lilv_world_get (world.get(), body.get(), valueProperty.get(), nullptr)
                            : nullptr);
        if (value == nullptr || !lilv_node_is_string (value.get()))
        {
            std::cerr << "the preset holds no string under " << propertyUri << "\n";
            return 1;
        }
        presetValue = lilv_node_as_string (value.get());
    }

    lilv_state_restore (state.get(), instance.get(), ignorePortValue, nullptr, 0, features);
    const auto restored = saveProperty (instance.get(), key, features);

    std::cout << "state bytes (encoded): preset " << presetValue.size() << ", fresh instance "
              << fresh.value.size() << ", after restore " << restored.value.size() << "\n";
    if (!restored.found || restored.type != urids.map (LV2_ATOM__String))
    {
        std::cerr << "the plug-in saved no string under " << propertyUri << "\n";
        return 1;
    }
    if (fresh.value == presetValue)
    {
        std::cerr << "a fresh instance already holds the preset's state: nothing is proven\n";
        return 1;
    }
    if (restored.value != presetValue)
    {
        std::cerr << "after the restore the plug-in's state differs from the preset's\n";
        return 1;
    }
    std::cout << "after lilv_state_restore the plug-in saves exactly the preset's state\n";
    return 0;
}
