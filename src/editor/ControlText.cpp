/*
 * Builds the strings that the editor's controls show and announce. Numeric ranges come from the
 * schema's rows at each call, so a tooltip follows a changed limit without an edit here. The
 * longer channel texts are composed from the short helpers, and the one for ignored input ends
 * with the whole ordinary tooltip.
 */
#include "editor/ControlText.h"

#include "engine/SharedTables.h"
#include "model/ParameterSchema.h"

namespace ControlText
{
void describe (juce::Component& control, const juce::String& title, const juce::String& tooltip)
{
    control.setTitle (title);
    control.setDescription (tooltip);
    // Not every component can carry a tooltip; one that can't keeps just the title and
    // description.
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&control))
        client->setTooltip (tooltip);
}

juce::String gridName (int grid)
{
    return "Grid " + juce::String (grid + 1);
}

juce::String stepStateName (int state)
{
    switch (state)
    {
    case 1:
        return "on";
    case 2:
        return "chance";
    // A state other than 1 or 2, even one out of range, reads as off.
    default:
        return "off";
    }
}

juce::String range (int minimum, int maximum)
{
    return juce::String (minimum) + " to " + juce::String (maximum);
}

juce::String rangeOf (int stem)
{
    const auto& row = Larkspur::stemRow (stem);
    return range (row.minimum, row.maximum);
}

juce::String signedRangeOf (int stem)
{
    // Zero gets no sign and a negative number brings its own: -2, 0 and 2 become "-2", "0" and
    // "+2".
    const auto signedNumber = [] (int n) { return (n > 0 ? "+" : "") + juce::String (n); };
    const auto& row = Larkspur::stemRow (stem);
    return signedNumber (row.minimum) + " to " + signedNumber (row.maximum);
}

juce::String unitRange()
{
    const auto& row = Larkspur::stemRow (StemIndex::speed);
    // The row's limits serve as indices into the table of unit names, so both must lie inside it.
    return myNotetUnitSA[row.minimum] + " (a dotted whole note) to " + myNotetUnitSA[row.maximum] +
           "; n plain, nd dotted, nt triplet";
}

juce::String channelBoxTooltip (int grid)
{
    return "Chan: the MIDI channel " + gridName (grid) + " sends on, " +
           rangeOf (StemIndex::gridMidiRoute) +
           ". It sets the channel of the host's MIDI output as well as the "
           "system port's; the box can be changed only while \"Ch\" is on, and the channel "
           "applies to the host's output either way. Keys arriving on this channel are ignored.";
}

juce::String channelInputTooltip (int grid, int channel)
{
    return "Keys are arriving on channel " + juce::String (channel) + ", the channel " +
           gridName (grid) +
           " sends on: Larkspur ignores input on the grids' own channels, so that its notes "
           "coming back from a host never play the grids. Send the keys on another channel, or "
           "give " +
           gridName (grid) + " another one.\n\n" + channelBoxTooltip (grid);
}
} // namespace ControlText
