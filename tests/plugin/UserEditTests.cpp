#include "TestHost.h"

#include "plugin/UserEdit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
/** Each parameter's gesture begins ('B'), value changes ('C') and gesture ends ('E'), in the
    order a host recording automation sees them, and the order of the begins across parameters. */
class HostGestures final : public juce::AudioProcessorListener
{
public:
    explicit HostGestures (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostGestures() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events[index] += 'C';
        sequence += 'C';
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events[index] += 'B';
        sequence += 'B';
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events[index] += 'E';
        sequence += 'E';
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::map<int, std::string> events;
    std::string sequence;
};
} // namespace

TEST (ApplyAsOneGesture, SetsEveryValueInsideOneGestureThatOpensBeforeTheFirst)
{
    using namespace Larkspur;
    LarkspurAudioProcessor processor (isolatedOptions());
    const int step = parameterIndex (StemIndex::block, 2, 7);
    const int vel = parameterIndex (StemIndex::vel, 4);
    const int freeRun = parameterIndex (StemIndex::freeRun);

    HostGestures host (processor);
    applyAsOneGesture (processor, {{step, 2}, {vel, 12}, {freeRun, 1}});

    EXPECT_EQ (host.sequence, "BBBCCCEEE");
    for (const int i : {step, vel, freeRun})
        EXPECT_EQ (host.events[i], "BCE") << i;

    auto plain = [&processor] (int i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (
            processor.AudioProcessor::getParameters()[i]);
        return p->convertFrom0to1 (p->getValue());
    };
    EXPECT_EQ (plain (step), 2.0f);
    EXPECT_EQ (plain (vel), 12.0f);
    EXPECT_EQ (plain (freeRun), 1.0f);
}

TEST (ApplyAsOneGesture, InsideAnOpenGestureOnlySetsAndSkipsIndicesOutsideTheLayout)
{
    using namespace Larkspur;
    LarkspurAudioProcessor processor (isolatedOptions());
    const int vel = parameterIndex (StemIndex::vel, 0);

    HostGestures host (processor);
    applyAsOneGesture (processor, {{-1, 3}, {vel, 33}, {numParameters, 3}}, true);

    EXPECT_EQ (host.sequence, "C");
    EXPECT_EQ (host.events[vel], "C");
    EXPECT_EQ (parametersOf (processor, {{-1, 0}, {vel, 0}, {numParameters, 0}}).size(), 1u);
}
