/*
 * Turns the command line into the keys, parameter values, run time, scale and output file that the
 * screenshot tool works from. Arguments are taken from left to right, so a later option overrides
 * an earlier one, whether it was typed or came from a config file. Note names, numbers and
 * parameter values go through the parsers shared with the render tool. The first error ends
 * parsing, and what was stored before it stays in the object.
 */
#include "ScreenshotOptions.h"

#include "RenderOptions.h"

juce::String ScreenshotOptions::usage()
{
    return "Usage: larkspur-screenshot [options]\n"
           "  --out FILE.png      where to write the picture (default screenshot.png); only a\n"
           "                      regular file is replaced\n"
           "  --keys \"C5 E5 G5\"   keys held on the MIDI input, named as the editor names them\n"
           "                      (C5 = MIDI note 60), or note numbers; replaces keys given\n"
           "                      before, --config's included\n"
           "  --set ID=VALUE      a parameter by identifier and plain value, e.g. --set block00=1\n"
           "                      or --set Speed0=8n (repeatable)\n"
           "  --config FILE       the keys and settings of a larkspur-render options file, e.g.\n"
           "                      examples/example.args\n"
           "  --seconds N         run the sequencer with the transport playing for N seconds "
           "first\n"
           "  --scale F           the editor's size, 1 (1212 x 276) to 2\n";
}

juce::String ScreenshotOptions::parse (const juce::StringArray& args)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i];
        // Handled before the value check below, because help is the one option that stands alone.
        if (arg == "--help" || arg == "-h")
        {
            help = true;
            continue;
        }
        if (i + 1 >= args.size())
            return "missing value after " + arg;
        // Steps past the value, so the loop's own increment lands on the next option. Whatever
        // follows an option is its value, even if it begins with dashes.
        const auto value = args[++i];

        juce::String error;
        if (arg == "--out")
            out = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--keys")
            error = readKeys (value);
        else if (arg == "--set")
            error = readSetting (value);
        else if (arg == "--config")
            error = readConfig (value);
        else if (arg == "--scale")
        {
            const auto number = parseNumber (value);
            // The has_value test must come first, since an empty optional may not be dereferenced.
            // Both bounds are accepted.
            if (!number.has_value() || *number < 1.0 || *number > 2.0)
                return "--scale must be between 1 and 2";
            scale = (float)*number;
        }
        else if (arg == "--seconds")
        {
            const auto number = parseNumber (value);
            if (!number.has_value() || *number < 0.0 || *number > 3600.0)
                return "--seconds must be between 0 and 3600";
            seconds = *number;
        }
        else
            return "unknown option " + arg;

        if (error.isNotEmpty())
            return error;
    }
    return {};
}

juce::String ScreenshotOptions::readKeys (const juce::String& names)
{
    // The later keys replace the earlier ones, as a later option does everywhere else.
    keys.clear();
    for (const auto& name : juce::StringArray::fromTokens (names, " ,", ""))
    {
        // Each separator splits on its own, so "C5, E5" yields an empty token between the comma
        // and the space.
        if (name.isEmpty())
            continue;
        const auto note = parseNoteName (name);
        if (note < 0)
            return "not a note: " + name;
        keys.addIfNotAlreadyThere (note);
    }
    return {};
}

juce::String ScreenshotOptions::readSetting (const juce::String& assignment)
{
    if (!assignment.containsChar ('='))
        return "--set needs ID=VALUE, got " + assignment;
    // Splits at the first equals sign only: "a=b=c" gives the identifier "a" and the text "b=c".
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    const auto plain = parseParameterValue (id, text);
    if (!plain.has_value())
        return "--set " + id + ": not a number nor one of its choices: " + text;
    settings.set (id, juce::String (*plain));
    // A repeated identifier gets the new value but keeps its first place in the order.
    settingOrder.addIfNotAlreadyThere (id);
    return {};
}

juce::String ScreenshotOptions::readConfig (const juce::String& path)
{
    // A temporary RenderOptions reads the file, so its syntax and errors are the render tool's;
    // only held keys and parameters are copied out.
    RenderOptions render;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (const auto error = render.parse ({"--config", file.getFullPathName()}); error.isNotEmpty())
        return error;
    // A file without keys leaves the ones given earlier in place.
    if (!render.settings.heldKeys.empty())
    {
        keys.clear();
        for (const auto note : render.settings.heldKeys)
            keys.addIfNotAlreadyThere (note);
    }
    for (const auto& [id, plain] : render.settings.parameters)
    {
        settings.set (id, juce::String (plain));
        settingOrder.addIfNotAlreadyThere (id);
    }
    return {};
}
