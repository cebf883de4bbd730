/*
 * Fills the atomics from plain settings and hands out their addresses, which hold only as long as
 * this object lives.
 */
#include "model/LiveSettings.h"

namespace Larkspur
{
LiveSettings::LiveSettings (const Settings& settings)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i].store ((float)settings.values[i], std::memory_order_relaxed);
        pointerArray[i] = &values[i];
    }
}

void LiveSettings::store (int index, int value)
{
    if (juce::isPositiveAndBelow (index, numParameters))
        values[(size_t)index].store ((float)value);
}

int LiveSettings::load (int index) const
{
    jassert (juce::isPositiveAndBelow (index, numParameters));
    // Unlike store, this does not skip a bad index in a release build.
    return (int)values[(size_t)index].load();
}
} // namespace Larkspur
