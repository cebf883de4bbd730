#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

/** The text a component actually puts on screen, read back from the glyphs its painting draws:
    what a label or a button shows after the framework has fitted it into its bounds (a text
    that does not fit comes out shortened, "..." and all). Spaces draw nothing, so they do not
    appear; each separate run of text (a new line, or text drawn left of the previous glyph)
    starts a new entry.

    The glyphs are told apart by the typeface's own glyph numbers for printable ASCII, which is
    all the editor writes, and the ellipsis (read as "..."); any other glyph reads as "?". */
class DrawnText
{
public:
    /** Paints c with its children, scaled by scale (the editor's sizes 100 % to 200 %). */
    static std::vector<juce::String> of (juce::Component& c, float scale = 1.0f)
    {
        const auto size = (c.getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
        juce::Image image (juce::Image::ARGB, juce::jmax (1, size.getWidth()),
                           juce::jmax (1, size.getHeight()), true);
        Recorder recorder (image);
        {
            juce::Graphics g (recorder);
            g.addTransform (juce::AffineTransform::scale (scale));
            c.paintEntireComponent (g, true);
        }
        return recorder.runs;
    }

    /** All of it in one string, runs separated by "|". */
    static juce::String joined (juce::Component& c, float scale = 1.0f)
    {
        juce::StringArray runs;
        for (const auto& run : of (c, scale))
            runs.add (run);
        return runs.joinIntoString ("|");
    }

private:
    class Recorder final : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        explicit Recorder (const juce::Image& image)
            : juce::LowLevelGraphicsSoftwareRenderer (image)
        {
        }

        // The context's transform is kept here too, so that glyphs of different components
        // are told apart by where they land.
        void setOrigin (juce::Point<int> o) override
        {
            transform = juce::AffineTransform::translation (o).followedBy (transform);
            juce::LowLevelGraphicsSoftwareRenderer::setOrigin (o);
        }
        void addTransform (const juce::AffineTransform& t) override
        {
            transform = t.followedBy (transform);
            juce::LowLevelGraphicsSoftwareRenderer::addTransform (t);
        }
        void saveState() override
        {
            saved.push_back (transform);
            juce::LowLevelGraphicsSoftwareRenderer::saveState();
        }
        void restoreState() override
        {
            if (!saved.empty())
            {
                transform = saved.back();
                saved.pop_back();
            }
            juce::LowLevelGraphicsSoftwareRenderer::restoreState();
        }

#if JUCE_MAJOR_VERSION >= 8
        void drawGlyphs (juce::Span<const juce::uint16> glyphs,
                         juce::Span<const juce::Point<float>> positions,
                         const juce::AffineTransform& t) override
        {
            for (size_t i = 0; i < glyphs.size(); ++i)
                record ((int)glyphs[i], positions[i].transformedBy (t));
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyphs (glyphs, positions, t);
        }
#else
        void drawGlyph (int glyph, const juce::AffineTransform& t) override
        {
            record (glyph, juce::Point<float>().transformedBy (t));
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
        }
#endif

        std::vector<juce::String> runs;

    private:
        void record (int glyph, juce::Point<float> local)
        {
            const auto at = local.transformedBy (transform);
            const auto tolerance = 0.5f;
            if (runs.empty() || std::abs (at.y - last.y) > tolerance || at.x < last.x - tolerance)
                runs.emplace_back();
            runs.back() += characterOf (glyph);
            last = at;
        }

        juce::String characterOf (int glyph)
        {
            const auto font = getFont();
            auto& table = tables[font.getTypefaceName() + "/" + font.getTypefaceStyle()];
            if (table.empty())
            {
                for (juce::juce_wchar ch = 33; ch < 127; ++ch)
                    table.emplace (glyphOf (font, ch), juce::String::charToString (ch));
                // JUCE 8 draws a space as a glyph of its own, JUCE 7 draws nothing: read as
                // JUCE 7 does, so that the expectations hold on both.
                table.emplace (glyphOf (font, ' '), juce::String());
                // A text cut short may end in the one-glyph ellipsis rather than three dots.
                table.emplace (glyphOf (font, 0x2026), "...");
            }
            const auto found = table.find (glyph);
            return found != table.end() ? found->second : juce::String ("?");
        }

        static int glyphOf (const juce::Font& font, juce::juce_wchar ch)
        {
#if JUCE_MAJOR_VERSION >= 8
            if (const auto typeface = font.getTypefacePtr())
                if (const auto glyph = typeface->getNominalGlyphForCodepoint (ch))
                    return (int)*glyph;
            return -1;
#else
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            font.getGlyphPositions (juce::String::charToString (ch), glyphs, offsets);
            return glyphs.isEmpty() ? -1 : glyphs.getFirst();
#endif
        }

        juce::AffineTransform transform;
        std::vector<juce::AffineTransform> saved;
        std::map<juce::String, std::map<int, juce::String>> tables;
        juce::Point<float> last;
    };
};
