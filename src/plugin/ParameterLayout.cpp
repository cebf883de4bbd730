/*
 * Walks the schema once and gives each parameter a JUCE parameter object whose type follows its
 * row's kind; the processor builds its value tree state from the returned layout.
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
            const auto id = p.id();
            // The 1 is JUCE's version hint, used by Audio Units to order parameters. The id
            // doubles as the displayed name.
            const juce::ParameterID versioned{id, 1};
            switch (p.row.kind)
            {
            case Kind::unit:
                // The default here is an index into myNotetUnitSA, not a note length.
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    versioned, id, myNotetUnitSA, p.defaultValue()));
                break;
            case Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (versioned, id,
                                                                        p.defaultValue() != 0));
                break;
            case Kind::integer:
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    versioned, id, p.row.minimum, p.row.maximum, p.defaultValue()));
                break;
            }
        });
    return layout;
}
} // namespace Larkspur
