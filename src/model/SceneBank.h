#pragma once

#include "model/Settings.h"
#include "model/StepLanes.h"

#include <array>

namespace Larkspur
{
static constexpr int numScenes = 8;       // A ... H
static constexpr int maxChainLength = 16; // scenes in a chain

/** Whether the parameter at a layout index is part of a scene (see Rule::keptByScene). */
bool isSceneParameter (int index);

/** The scene's letter ('A' for 0), or 0 for no scene. */
char sceneLetter (int scene);
/** The scene a letter names ("A" ... "H", either case), or -1. */
int sceneOfLetter (const juce::String& text);

/** One scene: the pattern (every parameter that is part of a scene, by layout index; the
    others are held at their defaults and mean nothing) and its steps' lanes. */
struct Scene
{
    Scene();

    std::array<int, numParameters> values{};
    StepLanes lanes;

    /** The pattern the settings hold. */
    static Scene of (const Settings& settings);
    /** Sets the scene's parameters and lanes in settings, leaving every other setting. */
    void applyTo (Settings& settings) const;
    /** What would make settings' scene parameters this scene's, in layout order. */
    SettingEdits editsFrom (const Settings& settings) const;

    bool isDefault() const { return *this == Scene{}; }
    bool operator== (const Scene& other) const
    {
        return values == other.values && lanes == other.lanes;
    }
    bool operator!= (const Scene& other) const { return !operator== (other); }
};

/** Scenes played in turn, one per resync, while "Chain" is on. */
struct SceneChain
{
    std::array<int, maxChainLength> scenes{};
    int length = 0; // 0: no chain

    /** Adds a scene at the end; false when the chain is full or the scene is none. */
    bool append (int scene);
    /** The chain as letters ("AABC"); empty for none. */
    juce::String text() const;
    /** A chain from letters (spaces and commas between them allowed); false for anything else
        or more than maxChainLength scenes, leaving chain as it was. */
    static bool parse (const juce::String& text, SceneChain& chain);

    bool operator== (const SceneChain& other) const
    {
        if (length != other.length)
            return false;
        for (int i = 0; i < length; ++i)
            if (scenes[(size_t)i] != other.scenes[(size_t)i])
                return false;
        return true;
    }
    bool operator!= (const SceneChain& other) const { return !operator== (other); }
};

/** Every scene of an instance and the chain. The scene that plays is the one the host
    parameters show: its copy here is brought up to date from them whenever it matters (see
    the processor's scene hand-off), so a reader that wants the playing scene's pattern takes
    it from the settings. */
struct SceneBank
{
    std::array<Scene, numScenes> scenes{};
    SceneChain chain;

    /** Copies a scene's pattern over another (the same scene: nothing). */
    void copy (int from, int to);
    /** Sets a scene back to the defaults. */
    void clear (int scene);

    /** Nothing to save: every scene at the defaults, no chain. */
    bool isDefault() const;

    bool operator== (const SceneBank& other) const
    {
        return scenes == other.scenes && chain == other.chain;
    }
    bool operator!= (const SceneBank& other) const { return !operator== (other); }

    static bool isScene (int scene) { return scene >= 0 && scene < numScenes; }
};
} // namespace Larkspur
