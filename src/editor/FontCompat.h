#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fonts made the same way on JUCE 7 (Debian 12) and JUCE 8 (Debian 13). JUCE 8 deprecates the
    Font constructors that take a height or a typeface name, and Font::getStringWidthFloat, in
    favour of FontOptions and GlyphArrangement, which JUCE 7 lacks. */
namespace FontCompat
{
inline juce::Font withHeight (float height, int styleFlags = juce::Font::plain)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags));
#else
    return juce::Font (height, styleFlags);
#endif
}

inline juce::Font named (const juce::String& typefaceName, const juce::String& style, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typefaceName, style, height));
#else
    return juce::Font (typefaceName, style, height);
#endif
}

inline float stringWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace FontCompat
