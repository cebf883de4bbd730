#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

/** What a host recording automation hears of a processor's parameters: 'B' a gesture's begin,
    'C' a value, 'E' a gesture's end, kept per parameter as a word and all together in the order
    they came. */
class HostGestureLog final : public juce::AudioProcessorListener
{
public:
    explicit HostGestureLog (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostGestureLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        add ('C', index);
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        add ('B', index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        add ('E', index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** One parameter's events, as a word ("" when it heard none). */
    std::string of (int index) const
    {
        const auto found = events.find (index);
        return found != events.end() ? found->second : std::string();
    }

    /** Every parameter's events in the order they came, as a word. */
    std::string sequence() const
    {
        std::string word;
        for (const auto& [kind, index] : order)
            word += kind;
        return word;
    }

    std::map<int, std::string> events;       // by parameter index
    std::vector<std::pair<char, int>> order; // every event with its parameter, as it came

private:
    void add (char kind, int index)
    {
        events[index] += kind;
        order.emplace_back (kind, index);
    }

    juce::AudioProcessor& processor;
};
