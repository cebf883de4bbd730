#pragma once

#include "model/Settings.h"

#include <array>
#include <atomic>

namespace Larkspur
{
/** Settings as the engine reads them while it plays: one atomic value per parameter, in layout
    order, which the engine's live-value pointers point at. For a player that owns its values (a
    clip export, the tests' harness) rather than reading a processor's parameters. */
class LiveSettings
{
public:
    /** Pointers to every value, in the shape the engine is given them. */
    using Pointers = std::array<std::atomic<float>*, numParameters>;

    explicit LiveSettings (const Settings& settings = {});

    const Pointers& pointers() const { return pointerArray; }

    /** Sets the parameter at a layout index; an index outside the layout is ignored. */
    void store (int index, int value);
    int load (int index) const;

private:
    std::array<std::atomic<float>, numParameters> values;
    Pointers pointerArray{};

    JUCE_DECLARE_NON_COPYABLE (LiveSettings)
};
} // namespace Larkspur
