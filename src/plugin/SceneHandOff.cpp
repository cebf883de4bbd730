/*
 * Keeps the host parameters in step with the scene the engine plays. A timer polls the engine's
 * last switch report; on a new one, the live settings go into the bank slot of the scene being
 * left, the new scene's values go to the host, and the engine gets the bank back and then the
 * acknowledgement. Copies, clears and restores change the same bank, and paramsScene says which
 * slot the live parameters stand for. The lock guards both and is released before parameters or
 * lanes are set.
 */
#include "plugin/SceneHandOff.h"

#include "plugin/UserEdit.h"

using namespace Larkspur;

namespace
{
// Often enough that the host's controls follow a switch at once to the eye, seldom enough to
// cost nothing: the check is two atomic loads.
constexpr int handOffIntervalMs = 15;
} // namespace

SceneHandOff::SceneHandOff (juce::AudioProcessor& p, const LiveValues& values, HostState& state,
                            SequencerEngine& e)
    : processor (p)
    , liveValues (values)
    , hostState (state)
    , engine (e)
{
    // The report standing at start-up counts as taken, so the first tick finds no switch to hand
    // off.
    handled = engine.lastSceneSwitch();
    paramsScene = handled.scene;
    engine.setScenes (scenes);
    startTimer (handOffIntervalMs);
}

SceneHandOff::~SceneHandOff()
{
    // The callback uses the lock and the bank, which are destroyed before the Timer base would
    // stop itself.
    stopTimer();
}

Settings SceneHandOff::liveSettings() const
{
    Settings settings;
    // Each parameter is read on its own, so this is no snapshot of one instant; rounding turns a
    // stored 2.9999 into 3, where a cast would give 2.
    for (int i = 0; i < numParameters; ++i)
        settings.values[(size_t)i] =
            juce::roundToInt (liveValues[(size_t)i]->load (std::memory_order_relaxed));
    settings.lanes = hostState.getLanes();
    return settings;
}

void SceneHandOff::handOffIfSwitched()
{
    const auto latest = engine.lastSceneSwitch();
    SettingEdits edits;
    StepLanes lanes;
    bool lanesChange = false;
    {
        const juce::ScopedLock held (lock);
        if (latest == handled || latest.generation <= ignoreUpTo)
            return;

        // The scene the parameters held keeps what they hold, edits and automation included.
        const auto current = liveSettings();
        scenes.scenes[(size_t)paramsScene] = Scene::of (current);

        // Read after the store above: if the engine left this scene and came back between two
        // ticks, latest.scene equals paramsScene and this is the copy just stored, not a stale
        // one.
        const auto& next = scenes.scenes[(size_t)latest.scene];
        edits = next.editsFrom (current);
        const int sceneIndex = parameterIndex (StemIndex::scene);
        // With the parameter at 2 and a report of 3, the edit {sceneIndex, 3} is added; after
        // requestScene (3) it holds 3 already.
        if (current.values[(size_t)sceneIndex] != latest.scene)
            edits.push_back ({sceneIndex, latest.scene});
        lanes = next.lanes;
        lanesChange = next.lanes != current.lanes;
        paramsScene = latest.scene;
        handled = latest;
    }

    {
        const juce::ScopedValueSetter<bool> notAnEdit (handingOff, true);
        applyAsOneGesture (processor, edits);
    }
    if (lanesChange)
        hostState.setLanes (lanes);

    {
        const juce::ScopedLock held (lock);
        engine.setScenes (scenes);
    }
    // Last: what the engine reads once it is told is all set.
    engine.liveValuesHoldScene (latest);
}

void SceneHandOff::publishPlayingScene()
{
    const juce::ScopedLock held (lock);
    auto playing = Scene::of (liveSettings());
    // Without this check every tick would send the engine a whole bank, changed or not.
    if (playing == scenes.scenes[(size_t)paramsScene])
        return;
    scenes.scenes[(size_t)paramsScene] = std::move (playing);
    engine.setScenes (scenes);
}

int SceneHandOff::playingScene() const
{
    const juce::ScopedLock held (lock);
    return paramsScene;
}

int SceneHandOff::queuedScene() const
{
    return EngineSnapshot::get (engine.getSnapshot().queuedScene);
}

SceneBank SceneHandOff::bank() const
{
    int playing = 0;
    return bank (playing);
}

SceneBank SceneHandOff::bank (int& playing) const
{
    const juce::ScopedLock held (lock);
    playing = paramsScene;
    auto all = scenes;
    all.scenes[(size_t)paramsScene] = Scene::of (liveSettings());
    return all;
}

Scene SceneHandOff::scene (int index) const
{
    if (!SceneBank::isScene (index))
        return {};
    const juce::ScopedLock held (lock);
    return index == paramsScene ? Scene::of (liveSettings()) : scenes.scenes[(size_t)index];
}

void SceneHandOff::requestScene (int scene)
{
    if (!SceneBank::isScene (scene))
        return;
    if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (
            processor.getParameters()[parameterIndex (StemIndex::scene)]))
        setAsUserEdit (*param, (float)scene);
}

// Callers release the lock first, as this calls the host. handingOff stays false, so the change
// counts as a user's edit.
void SceneHandOff::setPlayingSceneTo (const Scene& scene)
{
    const auto current = liveSettings();
    applyAsOneGesture (processor, scene.editsFrom (current));
    if (scene.lanes != current.lanes)
        hostState.setLanes (scene.lanes);
}

void SceneHandOff::copyScene (int from, int to)
{
    if (!SceneBank::isScene (from) || !SceneBank::isScene (to) || from == to)
        return;
    const auto source = scene (from);
    bool toThePlayingScene = false;
    {
        const juce::ScopedLock held (lock);
        scenes.scenes[(size_t)to] = source;
        toThePlayingScene = to == paramsScene;
        engine.setScenes (scenes);
    }
    // The stored copy is not enough for the playing scene: the next publishPlayingScene() would
    // overwrite it with the live values, so those must change too.
    if (toThePlayingScene)
        setPlayingSceneTo (source);
}

void SceneHandOff::clearScene (int index)
{
    if (!SceneBank::isScene (index))
        return;
    bool thePlayingScene = false;
    {
        const juce::ScopedLock held (lock);
        scenes.clear (index);
        thePlayingScene = index == paramsScene;
        engine.setScenes (scenes);
    }
    if (thePlayingScene)
        setPlayingSceneTo (Scene{});
}

void SceneHandOff::setChain (const SceneChain& chain)
{
    const juce::ScopedLock held (lock);
    scenes.chain = chain;
    engine.setScenes (scenes);
}

void SceneHandOff::adopt (const SceneBank& restored, int playing)
{
    const juce::ScopedLock held (lock);
    scenes = restored;
    // paramsScene indexes the bank unchecked elsewhere, so an invalid index such as -1 becomes
    // scene 0 here.
    paramsScene = SceneBank::isScene (playing) ? playing : 0;
    // What the engine reported before is of the state replaced; its report of the adoption
    // finds the parameters already at that scene.
    ignoreUpTo = engine.lastSceneSwitch().generation;
    engine.setScenes (scenes);
    engine.adoptScene (paramsScene);
}
