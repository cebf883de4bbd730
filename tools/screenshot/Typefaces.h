#pragma once

#include <juce_graphics/juce_graphics.h>

/** Whether the editor's text can be drawn. On Linux the framework finds its typefaces in the
    font folders on its own (fonts.conf, or JUCE_FONT_PATH); without any, every label, button
    and knob value is drawn as nothing, and a picture of the editor would show no text at all. */
namespace Typefaces
{
/** Why text cannot be drawn, or empty when a typeface draws letters. */
juce::String whyNoText();
} // namespace Typefaces
