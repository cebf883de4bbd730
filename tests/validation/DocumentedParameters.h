#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

// The plug-in's parameters as users and saved projects know them: identifiers, ranges and
// defaults. Written down here rather than taken from the plug-in's sources, so that a default
// changed by mistake there shows up as a difference, not as a new expectation.
namespace Documented
{
enum class Scope
{
    step, // one per step of each grid: stem + grid + step ("block04", "velGridButton431")
    grid, // one per grid: stem + grid ("Speed2")
    global
};

enum class Kind
{
    number,
    noteUnit, // one of the 24 note units, "1d" to "128t"
    toggle,
    choice // one of the stem's own texts, from 0
};

struct Stem
{
    const char* name;
    Scope scope;
    Kind kind;
    int minimum, maximum, defaultValue;
    bool plusGrid = false; // the grid's number is added to the default (its MIDI channel)
    const char* texts = ""; // a choice's texts, "|" between them, in value order
};

// The 371 of the first release, then latch, the five mutes, free running, fill, and each grid's
// direction and CC number; then the scene, how a scene change waits, whether program changes
// switch scenes, and the chain.
inline constexpr int grids = 5, steps = 32, count = 393;

inline constexpr std::array<Stem, 27> stems{{
    {"block", Scope::step, Kind::number, 0, 2, 0},
    {"velGridButton", Scope::step, Kind::number, 0, 127, 100},
    {"Speed", Scope::grid, Kind::noteUnit, 0, 23, 13},
    {"Dur", Scope::grid, Kind::noteUnit, 0, 23, 13},
    {"GridNum", Scope::grid, Kind::number, 2, 32, 16},
    {"Octave", Scope::grid, Kind::number, -2, 2, 0},
    {"Vel", Scope::grid, Kind::number, 0, 127, 90},
    {"Event", Scope::grid, Kind::number, 1, 100, 50},
    {"gridshuffle", Scope::grid, Kind::number, -75, 75, 0},
    {"griddelay", Scope::grid, Kind::number, -99, 99, 0},
    {"gridMidiRoute", Scope::grid, Kind::number, 1, 16, 10, true},
    {"GlobalRestncBar", Scope::global, Kind::number, 1, 32, 1},
    {"GlobalInOrFixedVel", Scope::global, Kind::toggle, 0, 1, 0},
    {"inBuiltSynth", Scope::global, Kind::toggle, 0, 1, 0},
    {"sortedOrFirstEmptySelect", Scope::global, Kind::toggle, 0, 1, 0},
    {"Shuffle", Scope::global, Kind::number, -75, 75, 0},
    {"channon", Scope::global, Kind::toggle, 0, 1, 0},
    {"latch", Scope::global, Kind::toggle, 0, 1, 0},
    {"mute", Scope::grid, Kind::toggle, 0, 1, 0},
    {"freeRun", Scope::global, Kind::toggle, 0, 1, 0},
    {"fill", Scope::global, Kind::toggle, 0, 1, 0},
    {"direction", Scope::grid, Kind::choice, 0, 3, 0, false, "forward|reverse|pendulum|random"},
    {"ccNumber", Scope::grid, Kind::number, 0, 119, 74},
    {"scene", Scope::global, Kind::choice, 0, 7, 0, false, "A|B|C|D|E|F|G|H"},
    {"sceneChange", Scope::global, Kind::choice, 0, 2, 0, false, "resync|bar|now"},
    {"programChangeScenes", Scope::global, Kind::toggle, 0, 1, 1},
    {"sceneChain", Scope::global, Kind::toggle, 0, 1, 0},
}};

/** One parameter of the plug-in: its row and its plain default. */
struct Parameter
{
    const Stem& stem;
    int defaultValue;

    int span() const { return stem.maximum - stem.minimum; }
    juce::StringArray texts() const { return juce::StringArray::fromTokens (stem.texts, "|", ""); }
    float normalisedDefault() const { return (float)(defaultValue - stem.minimum) / (float)span(); }
};

/** The documented parameter an identifier names, if any (wrappers add controls of their own). */
inline std::optional<Parameter> find (const juce::String& id)
{
    for (const auto& stem : stems)
    {
        if (!id.startsWith (stem.name))
            continue;
        const auto rest = id.substring ((int)std::strlen (stem.name));
        if (stem.scope == Scope::global)
        {
            if (rest.isEmpty())
                return Parameter{stem, stem.defaultValue};
            continue;
        }
        if (rest.isEmpty() || !rest.containsOnly ("0123456789"))
            continue;
        const int grid = rest.substring (0, 1).getIntValue();
        const auto stepText = rest.substring (1);
        const bool shaped = stem.scope == Scope::grid
                                ? stepText.isEmpty()
                                : stepText.isNotEmpty() && stepText.getIntValue() < steps &&
                                      juce::String (stepText.getIntValue()) == stepText;
        if (grid < grids && shaped)
            return Parameter{stem, stem.defaultValue + (stem.plusGrid ? grid : 0)};
    }
    return std::nullopt;
}
} // namespace Documented
