#include "engine/StepTables.h"

#include "model/ExactlyEqual.h"

#include <algorithm>
#include <cmath>

namespace
{
// Keeps absurd tempi or rates from overflowing the 32-bit sample counts.
constexpr double maxLength = 1 << 30;

int truncateToInt (double value)
{
    if (!(value > -maxLength)) // also catches NaN
        return std::isnan (value) ? 0 : static_cast<int> (-maxLength);
    return static_cast<int> (std::min (value, maxLength));
}

int truncateToInt (float value)
{
    return truncateToInt (static_cast<double> (value));
}
} // namespace

namespace StepTables
{
double unitLengthInSamples (int unitIndex, double sampleRate, float bpm)
{
    unitIndex = std::clamp (unitIndex, 0, Larkspur::numUnits - 1);
    const double base = sampleRate * 60.0 / static_cast<double> (bpm) * 6.0; // six quarter notes
    const double divisor = static_cast<double> (1 << (unitIndex / 3));

    switch (unitIndex % 3)
    {
    case 0:
        return base / divisor; // dotted
    case 1:
        return ((base + base) / 3.0) / divisor; // plain
    default:
        return (base * 4.0 / 9.0) / divisor; // triplet
    }
}

int activeSteps (float numSteps)
{
    return std::clamp (static_cast<int> (numSteps), 1, Larkspur::numSteps);
}

void computeGrid (const GridSettings& settings, double sampleRate, float bpm, GridTables& tables)
{
    const int numSteps = activeSteps (settings.numSteps);
    const double stepUnit =
        unitLengthInSamples (static_cast<int> (settings.speedUnit), sampleRate, bpm);

    tables.stepSamples = std::max (1, truncateToInt (stepUnit + 1.0));
    tables.cycleSamples =
        std::max (1, truncateToInt (static_cast<double> (numSteps) * stepUnit + 1.0));

    const float shuffle =
        std::clamp ((settings.gridShuffle + settings.globalShuffle) / 100.0f, -0.99f, 0.99f);
    const float even = 1.0f + shuffle;
    const float odd = 1.0f - shuffle;
    auto factor = [&] (int step) { return (step % 2 == 0) ? even : odd; };

    // Steps are cut so that they never run past the cycle; a step that no longer fits gets
    // length 0 and lies at the cycle's end, which the position never reaches.
    std::int64_t remaining = tables.cycleSamples;
    for (int j = 0; j < numSteps; ++j)
    {
        const int v =
            std::max (1, truncateToInt (static_cast<float> (tables.stepSamples) * factor (j)));
        tables.stepLength[(size_t)j] =
            (remaining - v < 0) ? static_cast<int> (std::max<std::int64_t> (0, remaining)) : v;
        remaining -= v;
    }

    if (remaining > 0 && numSteps / 2 > 0)
    {
        const auto extra = static_cast<int> (remaining / (numSteps / 2));
        for (int j = 1; j < numSteps; j += 2)
            tables.stepLength[(size_t)j] += extra;
    }

    tables.noteSamples = std::max (1, truncateToInt (unitLengthInSamples (
                                          static_cast<int> (settings.durUnit), sampleRate, bpm)));

    // A note is shortened to the span up to the next active step when it would overlap it.
    int last = -1;
    std::int64_t acc = 0;
    for (int j = 0; j < numSteps; ++j)
    {
        auto& note = tables.noteLength[(size_t)j];
        note = std::max (1, truncateToInt (static_cast<float> (tables.noteSamples) * factor (j)));
        acc += tables.stepLength[(size_t)j];

        if (!Larkspur::exactlyEqual (settings.blockState[(size_t)j], StepState::off))
        {
            if (last != -1 && tables.noteLength[(size_t)last] > acc)
                tables.noteLength[(size_t)last] =
                    std::max (1, static_cast<int> (acc - tables.stepLength[(size_t)last]));
            acc = tables.stepLength[(size_t)j];
            last = j;
        }
    }
}

int delayOffset (double delaySamples)
{
    // The counter minus a fractional delay is taken to the sample at or before it, which
    // shifts every position by the delay rounded up, in both directions.
    return truncateToInt (std::ceil (delaySamples));
}

int delayedPosition (int counter, int offset, int cycleSamples)
{
    const std::int64_t cycle = std::max (1, cycleSamples);
    const std::int64_t shifted = (static_cast<std::int64_t> (counter) - offset) % cycle;
    return static_cast<int> (shifted < 0 ? shifted + cycle : shifted);
}
} // namespace StepTables
