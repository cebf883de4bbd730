#include "Typefaces.h"

#include "editor/FontCompat.h"

namespace Typefaces
{
juce::String whyNoText()
{
    if (juce::Font::findAllTypefaceNames().isEmpty())
        return "no fonts found, so the picture would show no text: install a font package (e.g. "
               "fonts-dejavu-core), or point JUCE_FONT_PATH at a folder of fonts";

    // A typeface may exist and still have no outlines for letters. (Only drawn once a font was
    // found: with none at all, drawing text is not safe on every version of the framework.)
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (FontCompat::withHeight (14.0f), "Larkspur 0123", 0.0f, 0.0f);
    juce::Path outlines;
    glyphs.createPath (outlines);
    if (outlines.getBounds().isEmpty())
        return "the default typeface (" + juce::Font::getDefaultSansSerifFontName() +
               ") draws no letters, so the picture would show no text: install a font package "
               "(e.g. fonts-dejavu-core)";
    return {};
}
} // namespace Typefaces
