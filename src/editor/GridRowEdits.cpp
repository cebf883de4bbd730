/*
 * Edits one grid's row by first collecting pairs of parameter and new value, then handing the list
 * to writeAsOneEdit. copy, paste and clear find their parameters by walking the whole schema with
 * a filter, while shift builds the step ids itself. Values travel in plain units and are
 * normalised just before they are written. After the writes, a layout message tells the rows to
 * place their controls again.
 */
#include "editor/GridRowEdits.h"

#include "plugin/UserEdit.h"

#include <vector>

namespace GridRowEdits
{
namespace
{
using Write = std::pair<juce::RangedAudioParameter*, float>; // plain value

// copy and paste share this test, so they agree on which parameters belong to a row. Global
// parameters and those marked staysWithGrid are left out.
bool isCopied (const Larkspur::ParameterRef& ref, int grid)
{
    return ref.grid == grid && ref.row.scope != Larkspur::Scope::global &&
           !ref.row.has (Larkspur::Rule::staysWithGrid);
}

juce::RangedAudioParameter* parameterOf (LarkspurAudioProcessor& processor,
                                         const Larkspur::ParameterRef& ref)
{
    return processor.getParameters().getParameter (ref.id());
}

float plainValue (const juce::RangedAudioParameter& param)
{
    return param.convertFrom0to1 (param.getValue());
}

void writeAsOneEdit (LarkspurAudioProcessor& processor, const std::vector<Write>& writes)
{
    std::vector<juce::RangedAudioParameter*> params;
    for (const auto& w : writes)
        params.push_back (w.first);
    {
        // The gesture is open for the whole batch and closes with this block, before the layout
        // message is sent.
        const Larkspur::GestureScope gesture (params);
        for (const auto& [param, value] : writes)
            param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    processor.gridLayoutChanged.sendChangeMessage();
}

int stepCount (LarkspurAudioProcessor& processor, int grid)
{
    auto* param =
        processor.getParameters().getParameter (Larkspur::gridParamId (StemIndex::gridNum, grid));
    // The lower limit of 1 keeps the modulo in shift from dividing by zero; the upper one keeps
    // step ids within the grid.
    return juce::jlimit (1, Larkspur::numSteps, (int)plainValue (*param));
}
} // namespace

RowContents copy (LarkspurAudioProcessor& processor, int grid)
{
    RowContents contents;
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& ref)
        {
            // The key holds stem and step but no grid, which lets the contents be pasted into
            // another grid.
            if (isCopied (ref, grid))
                if (auto* param = parameterOf (processor, ref))
                    contents.values[{ref.row.stem, ref.step}] = plainValue (*param);
        });
    return contents;
}

void paste (LarkspurAudioProcessor& processor, int grid, const RowContents& contents)
{
    std::vector<Write> writes;
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& ref)
        {
            if (!isCopied (ref, grid))
                return;
            const auto found = contents.values.find ({ref.row.stem, ref.step});
            // A parameter without a stored value keeps its setting, so empty contents write
            // nothing.
            if (found != contents.values.end())
                if (auto* param = parameterOf (processor, ref))
                    writes.emplace_back (param, found->second);
        });
    writeAsOneEdit (processor, writes);
}

void shift (LarkspurAudioProcessor& processor, int grid, int by)
{
    const int n = stepCount (processor, grid);
    std::vector<Write> writes;
    for (const int stem : {(int)StemIndex::block, (int)StemIndex::velGridButton})
    {
        std::vector<juce::RangedAudioParameter*> steps;
        for (int s = 0; s < n; ++s)
            steps.push_back (
                processor.getParameters().getParameter (Larkspur::stepParamId (stem, grid, s)));
        // Old values are read into the list before a single one is written, so no step picks up an
        // already moved value. Adding n keeps the index from going negative: with 8 steps and by =
        // -1, step 0 goes to (0 - 1 + 8) % 8 = 7; with by = +1, step 7 goes to 16 % 8 = 0. Steps
        // beyond the count stay as they are.
        for (int s = 0; s < n; ++s)
            writes.emplace_back (steps[(size_t)((s + by % n + n) % n)],
                                 plainValue (*steps[(size_t)s]));
    }
    writeAsOneEdit (processor, writes);
}

void clear (LarkspurAudioProcessor& processor, int grid)
{
    std::vector<Write> writes;
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& ref)
        {
            // The filter ignores the step count, so steps hidden beyond it are reset too.
            if (ref.grid == grid && ref.row.scope == Larkspur::Scope::step)
                if (auto* param = parameterOf (processor, ref))
                    writes.emplace_back (param, (float)ref.defaultValue());
        });
    writeAsOneEdit (processor, writes);
}
} // namespace GridRowEdits
