/*
 * Provides the plug-in entry point with a FloorProcessor without parameters.
 */
#include "FloorProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FloorProcessor();
}
