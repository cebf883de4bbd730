#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

// The editor is defined beside the other editor code, so the processor never includes it.
juce::AudioProcessorEditor* LarkspurAudioProcessor::createEditor()
{
    return new LarkspurAudioProcessorEditor (*this);
}
