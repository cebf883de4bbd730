/*
 * Builds the help text that lists what can be set by identifier: first the host parameters, then
 * the step lanes. describe() walks the parameter schema and the lane table, so a new entry there
 * is listed without a change to its loops. lineOf() and laneLineOf() lay out the columns, and
 * choicesOf() and laneChoicesOf() add what the numbers mean.
 */
#include "ParameterList.h"

#include "engine/SharedTables.h"
#include "model/ParameterSchema.h"
#include "model/StepLanes.h"

namespace
{
juce::String choicesOf (const Larkspur::ParameterRef& p)
{
    switch (p.row.kind)
    {
    case Larkspur::Kind::unit:
    {
        juce::StringArray choices;
        // The number before each "=" is the index in the list and the value to set. The default is
        // an index too, so it must lie within the list.
        for (int i = 0; i < myNotetUnitSA.size(); ++i)
            choices.add (juce::String (i) + "=" + myNotetUnitSA[i]);
        return "  (" + myNotetUnitSA[p.defaultValue()] + ")  choices " +
               choices.joinIntoString (" ");
    }
    case Larkspur::Kind::toggle:
        return "  (0 = off, 1 = on)";
    case Larkspur::Kind::choice:
    {
        const auto texts = Larkspur::choiceTexts (p.row);
        juce::StringArray choices;
        for (int i = 0; i < texts.size(); ++i)
            choices.add (juce::String (i) + "=" + texts[i]);
        return "  (" + texts[p.defaultValue()] + ")  choices " + choices.joinIntoString (" ");
    }
    // An integer's range already tells all there is, so nothing is added.
    case Larkspur::Kind::integer:
        break;
    }
    return {};
}

juce::String lineOf (const Larkspur::ParameterRef& p)
{
    // The space is added before the padding, so that a text longer than its column still ends in
    // one. The columns start at 0, 20, 45 and 55, and the heading in describe() must match them.
    return (p.id() + " ").paddedRight (' ', 20) + (p.displayName() + " ").paddedRight (' ', 25) +
           (juce::String (p.row.minimum) + ".." + juce::String (p.row.maximum))
               .paddedRight (' ', 10) +
           "default " + juce::String (p.defaultValue()) + choicesOf (p);
}
juce::String laneChoicesOf (Larkspur::Lane::Id lane)
{
    switch (lane)
    {
    case Larkspur::Lane::chance:
        return "  (0 = the grid's chance)";
    case Larkspur::Lane::cc:
        return "  (-1 = none)";
    case Larkspur::Lane::condition:
    {
        juce::StringArray texts;
        const auto& range = Larkspur::Lane::ranges[(size_t)lane];
        for (int code = range.minimum; code <= range.maximum; ++code)
            texts.add (juce::String (code) + "=" + Larkspur::Condition::text (code).quoted());
        // The word "always" is fixed, not looked up from the lane's default, so the two have to be
        // changed together.
        return "  (always)  texts " + texts.joinIntoString (" ");
    }
    case Larkspur::Lane::pitch:
    case Larkspur::Lane::ratchet:
    case Larkspur::Lane::nudge:
    case Larkspur::Lane::count:
    default:
        return {};
    }
}

juce::String laneLineOf (Larkspur::Lane::Id lane)
{
    const auto& range = Larkspur::Lane::ranges[(size_t)lane];
    // A lane has no host name, so one column of 45 covers both identifier and name (20 + 25). GS
    // marks the place of the grid and step digits, as in pitchGS for pitch00.
    return (juce::String (range.identifier) + "GS ").paddedRight (' ', 45) +
           (juce::String (range.minimum) + ".." + juce::String (range.maximum))
               .paddedRight (' ', 10) +
           "default " + juce::String (range.defaultValue) + laneChoicesOf (lane);
}
} // namespace

juce::String ParameterList::describe()
{
    juce::String text;
    text << "identifier          name hosts show          range     default\n"
         << "(identifiers count grids and steps from 0: block00 is grid 1, step 1; a note length\n"
         << "is set by number or text, e.g. --set Speed0=8n)\n";
    Larkspur::forEachParameter ([&] (const Larkspur::ParameterRef& p)
                                { text << lineOf (p) << "\n"; });
    text << "\nstep lanes (no host parameters: saved with the state; G is the grid, S the step,\n"
         << "both from 0: pitch00 is grid 1, step 1; a condition is set by number or text, e.g.\n"
         << "--set condition13=1:4)\n";
    // count is the number of lanes and not a lane itself, so the loop ends before it.
    for (int lane = 0; lane < Larkspur::Lane::count; ++lane)
        text << laneLineOf ((Larkspur::Lane::Id)lane) << "\n";
    return text;
}
