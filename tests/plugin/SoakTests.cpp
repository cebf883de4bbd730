#include "TestHost.h"

#include <gtest/gtest.h>

#include <malloc.h>

namespace
{
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Ten minutes of a host automating parameters, the state's tree kept up to date on the message
// thread all the while: the memory in use stays flat (nothing, an undo history for instance,
// grows with the length of the session).
TEST (Soak, TenMinutesOfAutomationKeepMemoryFlat)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    TestHost host (processor, 44100.0, 512);
    host.setParam ("block00", 1);
    host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    host.run (1, 1);
    host.play();

    constexpr int blocksPerMinute = 44100 * 60 / 512;
    std::size_t afterFirstMinute = 0;
    for (int block = 0; block < 10 * blocksPerMinute; ++block)
    {
        setPlain (processor, "Vel" + juce::String (block % 5), (float)(block % 128));
        setPlain (processor, "gridshuffle" + juce::String (block % 5), (float)(block % 151 - 75));
        host.run (512, 512);
        host.output.clear();
        if (block % 20 == 0)
            pump (1); // the state's tree follows the parameters on the message thread
        if (block == blocksPerMinute)
            afterFirstMinute = heapInUse();
    }
    pump (50);
    const auto afterTenMinutes = heapInUse();

    const auto growth = (long long)afterTenMinutes - (long long)afterFirstMinute;
    std::cout << "heap in use after 1 minute: " << afterFirstMinute
              << " bytes, after 10 minutes: " << afterTenMinutes << " bytes (growth " << growth
              << ")\n";
    EXPECT_LT (growth, 16 * 1024);
}
} // namespace
