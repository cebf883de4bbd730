#pragma once

#include "model/ParameterSchema.h"

#include <array>
#include <cstdint>

/** Sample lengths of one grid's steps and notes. The engine recomputes them at the start of a
    block only when a setting they depend on, the tempo or the sample rate changed. */
struct GridTables
{
    int stepSamples = 1;  // nominal step length
    int cycleSamples = 1; // whole cycle, never 0
    int noteSamples = -1; // nominal note length
    std::array<int, Larkspur::numSteps> stepLength{};
    std::array<int, Larkspur::numSteps> noteLength{};
};

/** A step's setting: off, on, or a chance step (which plays as often as the grid's chance
    says). A step plays only at exactly on or chance. */
namespace StepState
{
constexpr float off = 0.0f;
constexpr float on = 1.0f;
constexpr float chance = 2.0f;
} // namespace StepState

/** The order in which a grid plays its steps (its "direction" setting). Whatever the order, each
    step slot of the cycle keeps its own timing; the step played in it brings its own state,
    velocity and lanes. */
namespace PlayDirection
{
constexpr int forward = 0;
constexpr int reverse = 1;
constexpr int pendulum = 2; // there and back, the end steps once per turn: 1 2 3 4 3 2 1 2 ...
constexpr int random = 3;   // any step, drawn from a generator of its own for each slot
} // namespace PlayDirection

/** What the table computation reads from the parameters of one grid. */
struct GridSettings
{
    float speedUnit = 13.0f;
    float durUnit = 13.0f;
    float numSteps = 16.0f;
    float gridShuffle = 0.0f;
    float globalShuffle = 0.0f;
    std::array<float, Larkspur::numSteps> blockState{};
};

namespace StepTables
{
/** Length of note unit i (0..23) in samples at the given rate and single-precision tempo. */
double unitLengthInSamples (int unitIndex, double sampleRate, float bpm);

/** Fills the step and note tables of one grid. Lengths that would compute to 0 samples are
    raised to 1 so that every note ends and every step stays reachable. */
void computeGrid (const GridSettings& settings, double sampleRate, float bpm, GridTables& tables);

/** Whole-sample offset of a delay of delaySamples (fractional, either sign). */
int delayOffset (double delaySamples);

/** The grid's position in its cycle after the delay: advances exactly one per sample with the
    counter and wraps with the cycle, so every position 0..cycleSamples-1 occurs once per cycle. */
int delayedPosition (int counter, int offset, int cycleSamples);

/** Number of steps in use for a GridNum value, limited to the table size. */
int activeSteps (float numSteps);
} // namespace StepTables
