/*
 * Walks the schema once and builds one JUCE parameter per entry, which the layout owns until the
 * processor's value tree state takes it over.
 */
#include "plugin/ParameterLayout.h"

#include "engine/SharedTables.h"

namespace Larkspur
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    forEachParameter (
        [&layout] (const ParameterRef& p)
        {
            // The 1 is JUCE's version hint, which Audio Unit hosts' parameter order depends on.
            const juce::ParameterID versioned{p.id(), 1};
            const auto name = p.displayName();
            switch (p.row.kind)
            {
            // The default is an index into the names, and hosts see index / (count - 1), so adding
            // or reordering names changes what existing automation selects.
            case Kind::unit:
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    versioned, name, myNotetUnitSA, p.defaultValue()));
                break;
            case Kind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    versioned, name, choiceTexts (p.row), p.defaultValue()));
                break;
            case Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (versioned, name,
                                                                        p.defaultValue() != 0));
                break;
            // Both ends are inclusive: 1 to 8 gives eight values.
            case Kind::integer:
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    versioned, name, p.row.minimum, p.row.maximum, p.defaultValue()));
                break;
            }
        });
    return layout;
}
} // namespace Larkspur
