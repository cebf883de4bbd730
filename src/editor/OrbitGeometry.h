#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** Where things sit on the satellite view's orbits; the moving satellites and the still arcs
    must agree on it. */
namespace OrbitGeometry
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

/** A point on the circle of the given radius around (centre, centre). Angle 0 is twelve o'clock
    and grows clockwise. */
inline juce::Point<float> pointOnOrbit (float centre, float radius, float angle)
{
    return {centre + radius * std::sin (angle), centre - radius * std::cos (angle)};
}
} // namespace OrbitGeometry
