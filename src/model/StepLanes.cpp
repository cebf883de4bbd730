/*
 * Converts lane names, step addresses and condition codes to text and back, and reads and writes a
 * step's lane values. The table Lane::ranges underlies it all: it gives the names to match, the
 * limits values are held to and the defaults. An address or a condition's text is accepted only if
 * the matching writer, identifier() or text(), produces exactly that text again. Access by grid
 * and step goes through StepLanes::at() and then StepLane::get() or set().
 */
#include "model/StepLanes.h"

#include <cmath>

namespace Larkspur
{
namespace Lane
{
std::optional<Id> named (const juce::String& identifier)
{
    for (int i = 0; i < count; ++i)
        if (identifier == ranges[(size_t)i].identifier)
            return (Id)i;
    return std::nullopt;
}

int valueFrom (Id lane, std::optional<double> number)
{
    // An Id that is no lane, such as count, takes the nearest row, so the lookup stays inside the
    // table.
    const auto& range = ranges[(size_t)juce::jlimit (0, count - 1, (int)lane)];
    if (!number.has_value() || !std::isfinite (*number))
        return range.defaultValue;
    // Limited before it is rounded: 1e300 is no int.
    return juce::roundToInt (juce::jlimit ((double)range.minimum, (double)range.maximum, *number));
}

juce::String Address::identifier() const
{
    // No separator is needed as long as the grid is a single digit: grid 1, step 31 gives "131".
    // The lane must be a real one, as it is not checked here.
    return juce::String (ranges[(size_t)lane].identifier) + juce::String (grid) +
           juce::String (step);
}

std::optional<Address> Address::parse (const juce::String& text)
{
    // The lane's name is every letter before the first digit; the grid is one digit, the step
    // the rest. Built again and compared, so that only the one spelling of each is taken.
    const int firstDigit = text.indexOfAnyOf ("0123456789");
    // Refuses a text without digits, one without a name before them, and a lone last digit, which
    // would leave no step.
    if (firstDigit <= 0 || firstDigit + 1 >= text.length())
        return std::nullopt;
    const auto lane = named (text.substring (0, firstDigit));
    const auto numbers = text.substring (firstDigit);
    if (!lane.has_value() || !numbers.containsOnly ("0123456789") || numbers.length() > 3)
        return std::nullopt;
    const Address address{*lane, numbers.substring (0, 1).getIntValue(),
                          numbers.substring (1).getIntValue()};
    // "pitch007" gets this far as grid 0, step 7, but that address is written "pitch07", so it is
    // refused.
    if (address.grid >= numGrids || address.step >= numSteps || address.identifier() != text)
        return std::nullopt;
    return address;
}
} // namespace Lane

namespace Condition
{
juce::String text (int code)
{
    // Code 8, for example, lies in the block of divisor 4, which starts at 6, and so reads "3:4".
    const auto c = decode (code);
    switch (c.kind)
    {
    case cycle:
        return juce::String (c.a) + ":" + juce::String (c.b);
    case first:
        return "first";
    case notFirst:
        return "not first";
    case previous:
        return "previous";
    case notPrevious:
        return "not previous";
    case fill:
        return "fill";
    case notFill:
        return "not fill";
    case atLeastKeys:
        return ">=" + juce::String (c.keys);
    case newChord:
        return "new chord";
    case always:
    default:
        return "always";
    }
}

std::optional<int> fromText (const juce::String& name)
{
    // Trying each code against text() keeps the spellings in one place; case and spaces must match
    // exactly.
    for (int code = Lane::ranges[Lane::condition].minimum;
         code <= Lane::ranges[Lane::condition].maximum; ++code)
        if (name == text (code))
            return code;
    return std::nullopt;
}
} // namespace Condition

int StepLane::get (Lane::Id lane) const
{
    switch (lane)
    {
    case Lane::pitch:
        return pitch;
    case Lane::ratchet:
        return ratchet;
    case Lane::chance:
        return chance;
    case Lane::condition:
        return condition;
    case Lane::nudge:
        return nudge;
    case Lane::cc:
    case Lane::count:
    default:
        return cc;
    }
}

void StepLane::set (Lane::Id lane, int value)
{
    // Must come before the table lookup, and keeps an invalid Id from reaching the default branch,
    // which writes cc. get() has no such check and returns cc.
    if (lane < 0 || lane >= Lane::count)
        return;
    const auto& range = Lane::ranges[(size_t)lane];
    const int limited = juce::jlimit (range.minimum, range.maximum, value);
    switch (lane)
    {
    case Lane::pitch:
        pitch = limited;
        break;
    case Lane::ratchet:
        ratchet = limited;
        break;
    case Lane::chance:
        chance = limited;
        break;
    case Lane::condition:
        condition = limited;
        break;
    case Lane::nudge:
        nudge = limited;
        break;
    case Lane::cc:
    case Lane::count:
    default:
        cc = limited;
        break;
    }
}

bool StepLane::operator== (const StepLane& other) const
{
    // isDefault() rests on this comparison, so a lane left out here would not count as changed.
    return pitch == other.pitch && ratchet == other.ratchet && chance == other.chance &&
           condition == other.condition && nudge == other.nudge && cc == other.cc;
}

StepLane& StepLanes::at (int grid, int step)
{
    // A write through this reference with a grid or step out of range changes the nearest step,
    // not nothing.
    return steps[(size_t)juce::jlimit (0, numGrids - 1, grid)]
                [(size_t)juce::jlimit (0, numSteps - 1, step)];
}

const StepLane& StepLanes::at (int grid, int step) const
{
    return steps[(size_t)juce::jlimit (0, numGrids - 1, grid)]
                [(size_t)juce::jlimit (0, numSteps - 1, step)];
}
} // namespace Larkspur
