#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

/** Every control under the root that tells a musician something, depth first in child order:
    its title and its tooltip (or, without one, the description a screen reader offers). */
inline std::vector<std::pair<juce::String, juce::String>>
describedControlsUnder (juce::Component& root)
{
    std::vector<std::pair<juce::String, juce::String>> texts;
    std::function<void (juce::Component&)> visit = [&texts, &visit] (juce::Component& c)
    {
        auto* tips = dynamic_cast<juce::TooltipClient*> (&c);
        const auto text = tips != nullptr ? tips->getTooltip() : c.getDescription();
        if (text.isNotEmpty())
            texts.emplace_back (c.getTitle(), text);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    return texts;
}

/** Compares the titled controls' texts under the root with the expected ones control by
    control, so that a failure names the control. (A box's own text field repeats the box's
    tooltip untitled, and is left out.) */
inline void expectDescribedControls (juce::Component& root,
                                     const std::map<juce::String, juce::String>& expected)
{
    std::map<juce::String, juce::String> shown;
    for (const auto& [title, text] : describedControlsUnder (root))
        if (title.isNotEmpty())
            shown[title] = text;
    for (const auto& [title, text] : expected)
    {
        const auto found = shown.find (title);
        EXPECT_TRUE (found != shown.end()) << "no control titled " << title;
        if (found != shown.end())
        {
            EXPECT_EQ (found->second, text) << title;
        }
    }
    for (const auto& entry : shown)
        EXPECT_EQ (expected.count (entry.first), 1u) << "a text not expected: " << entry.first;
}
