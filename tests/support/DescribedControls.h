#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

/** Every control under the root that tells a musician something, depth first in child order:
    its title and its tooltip (or, without one, the description a screen reader offers). */
inline std::vector<std::pair<juce::String, juce::String>> describedControlsUnder (
    juce::Component& root)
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
