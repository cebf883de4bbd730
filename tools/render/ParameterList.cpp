#include "ParameterList.h"

#include "engine/SharedTables.h"
#include "model/ParameterSchema.h"

namespace
{
juce::String choicesOf (const Larkspur::ParameterRef& p)
{
    switch (p.row.kind)
    {
    case Larkspur::Kind::unit:
    {
        juce::StringArray choices;
        for (int i = 0; i < myNotetUnitSA.size(); ++i)
            choices.add (juce::String (i) + "=" + myNotetUnitSA[i]);
        return "  (" + myNotetUnitSA[p.defaultValue()] + ")  choices " +
               choices.joinIntoString (" ");
    }
    case Larkspur::Kind::toggle:
        return "  (0 = off, 1 = on)";
    case Larkspur::Kind::integer:
        break;
    }
    return {};
}

juce::String lineOf (const Larkspur::ParameterRef& p)
{
    return (p.id() + " ").paddedRight (' ', 20) + (p.displayName() + " ").paddedRight (' ', 25) +
           (juce::String (p.row.minimum) + ".." + juce::String (p.row.maximum))
               .paddedRight (' ', 10) +
           "default " + juce::String (p.defaultValue()) + choicesOf (p);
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
    return text;
}
