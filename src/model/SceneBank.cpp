/*
 * Captures the pattern part of the settings as a scene and puts it back, and converts scenes and
 * chains to letters and back. One table, made from the schema's rules, decides in both directions
 * which parameters belong to a scene.
 */
#include "model/SceneBank.h"

namespace Larkspur
{
namespace
{
/** Per layout index: part of a scene. */
const std::array<bool, numParameters>& sceneParameters()
{
    // Built on the first call and kept, so later checks are a single lookup.
    static const auto table = []
    {
        std::array<bool, numParameters> inScene{};
        forEachParameter ([&inScene] (const ParameterRef& p)
                          { inScene[(size_t)p.index] = p.row.inScene(); });
        return inScene;
    }();
    return table;
}
} // namespace

bool isSceneParameter (int index)
{
    return index >= 0 && index < numParameters && sceneParameters()[(size_t)index];
}

char sceneLetter (int scene)
{
    return SceneBank::isScene (scene) ? (char)('A' + scene) : 0;
}

int sceneOfLetter (const juce::String& text)
{
    const auto t = text.trim().toUpperCase();
    if (t.length() != 1)
        return -1;
    // "c" becomes 'C' and gives 2.
    const int scene = (int)(t[0] - 'A');
    return SceneBank::isScene (scene) ? scene : -1;
}

Scene::Scene()
{
    values = Settings{}.values;
}

Scene Scene::of (const Settings& settings)
{
    // Parameters outside a scene, such as a grid's channel, keep the values of a fresh Settings
    // here.
    Scene scene;
    for (int i = 0; i < numParameters; ++i)
        if (isSceneParameter (i))
            scene.values[(size_t)i] = settings.values[(size_t)i];
    scene.lanes = settings.lanes;
    return scene;
}

void Scene::applyTo (Settings& settings) const
{
    settings.apply (editsFrom (settings));
    // Lanes are not layout parameters, so the edits cannot carry them; they are replaced whole.
    settings.lanes = lanes;
}

SettingEdits Scene::editsFrom (const Settings& settings) const
{
    SettingEdits edits;
    // Only differing values become edits, so settings that already match give none.
    for (int i = 0; i < numParameters; ++i)
        if (isSceneParameter (i) && settings.values[(size_t)i] != values[(size_t)i])
            edits.push_back ({i, values[(size_t)i]});
    return edits;
}

bool SceneChain::append (int scene)
{
    // The length test keeps the write below inside the array.
    if (!SceneBank::isScene (scene) || length >= maxChainLength)
        return false;
    scenes[(size_t)length++] = scene;
    return true;
}

juce::String SceneChain::text() const
{
    juce::String letters;
    for (int i = 0; i < length; ++i)
        letters << juce::String::charToString ((juce::juce_wchar)sceneLetter (scenes[(size_t)i]));
    return letters;
}

bool SceneChain::parse (const juce::String& text, SceneChain& chain)
{
    // Parsed aside, so a wrong letter or too many of them leaves the caller's chain as it was. "A,
    // b" appends 0, then 1.
    SceneChain parsed;
    for (auto c : text)
    {
        if (c == ' ' || c == ',')
            continue;
        if (!parsed.append (sceneOfLetter (juce::String::charToString (c))))
            return false;
    }
    chain = parsed;
    return true;
}

void SceneBank::copy (int from, int to)
{
    if (isScene (from) && isScene (to) && from != to)
        scenes[(size_t)to] = scenes[(size_t)from];
}

void SceneBank::clear (int scene)
{
    if (isScene (scene))
        scenes[(size_t)scene] = Scene{};
}

bool SceneBank::isDefault() const
{
    // A bank with a chain is not default, even if its scenes are.
    return chain.length == 0 && *this == SceneBank{};
}
} // namespace Larkspur
