/*
 * Sends batches of parameter edits through one call, then checks the order of events a listening
 * host logs and, for the full gesture, the values the parameters end up with.
 */
#include "HostGestureLog.h"
#include "TestHost.h"

#include "plugin/UserEdit.h"

#include <gtest/gtest.h>

TEST (ApplyAsOneGesture, SetsEveryValueInsideOneGestureThatOpensBeforeTheFirst)
{
    using namespace Larkspur;
    LarkspurAudioProcessor processor (isolatedOptions());
    const int step = parameterIndex (StemIndex::block, 2, 7);
    const int vel = parameterIndex (StemIndex::vel, 4);
    const int freeRun = parameterIndex (StemIndex::freeRun);

    HostGestureLog host (processor);
    applyAsOneGesture (processor, {{step, 2}, {vel, 12}, {freeRun, 1}});

    // Three begins, three changes, three ends: separate gestures would log BCEBCEBCE, which the
    // per-parameter check below could not tell apart.
    EXPECT_EQ (host.sequence(), "BBBCCCEEE");
    for (const int i : {step, vel, freeRun})
        EXPECT_EQ (host.events[i], "BCE") << i;

    auto plain = [&processor] (int i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (
            processor.AudioProcessor::getParameters()[i]);
        // getValue is normalised to 0..1, so it is converted back to the units the edits were
        // given in.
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

    HostGestureLog host (processor);
    // -1 and numParameters sit just outside either end of the valid indices, so only vel leaves a
    // C.
    applyAsOneGesture (processor, {{-1, 3}, {vel, 33}, {numParameters, 3}}, true);

    EXPECT_EQ (host.sequence(), "C");
    EXPECT_EQ (host.events[vel], "C");
    EXPECT_EQ (parametersOf (processor, {{-1, 0}, {vel, 0}, {numParameters, 0}}).size(), 1u);
}
