/*
 * Turns the arguments of larkspur-screenshot into the fields of ScreenshotOptions. The parser
 * walks the list from left to right and handles the picture's own options itself, while the shared
 * ones go through a temporary RenderOptions whose results are merged into this object. Reading
 * stops at the first error text, and fields set before it keep their new values, so the object
 * should be used only after an empty return.
 */
#include "ScreenshotOptions.h"

#include "RenderOptions.h"
#include "editor/LaneView.h"

juce::String ScreenshotOptions::usage()
{
    return "Usage: larkspur-screenshot [options]\n"
           "  --out FILE.png      where to write the picture (default screenshot.png); only a\n"
           "                      regular file is replaced\n"
           "  --keys \"C5 E5 G5\"   keys held on the MIDI input, named as the editor names them\n"
           "                      (C5 = MIDI note 60), or note numbers; replaces keys given\n"
           "                      before, --config's included\n"
           "  --set ID=VALUE      a parameter by identifier and plain value, e.g. --set block00=1\n"
           "                      or --set Speed0=8n, or a step's lane, e.g. --set pitch00=7\n"
           "                      (repeatable)\n"
           "  --lane NAME         what the steps show: Gate (default), Velocity, Pitch, Ratchet,\n"
           "                      Chance, Condition, Nudge or CC\n"
           "  --config FILE       the keys and settings of a larkspur-render options file, e.g.\n"
           "                      examples/example.args\n"
           "  --seconds N         run the sequencer with the transport playing for N seconds "
           "first\n"
           "  --scale F           the editor's size, 1 (1212 x 276) to 2\n"
           "--keys, --set and --config are read as larkspur-render reads them. The editor's text\n"
           "needs a font (e.g. the package fonts-dejavu-core): without one nothing is written.\n";
}

juce::String ScreenshotOptions::parse (const juce::StringArray& args)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i];
        if (arg == "--help" || arg == "-h")
        {
            // Takes no value, and the loop goes on, so a bad argument after --help is still
            // reported as an error.
            help = true;
            continue;
        }
        // Tested before the name is looked at, so an unknown option at the very end is reported as
        // a missing value.
        if (i + 1 >= args.size())
            return "missing value after " + arg;
        const auto value = args[++i];

        juce::String error;
        if (arg == "--out")
            out = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--keys" || arg == "--set" || arg == "--config")
            error = readSharedOption (arg, value);
        else if (arg == "--lane")
        {
            auto known = false;
            for (int view = 0; view < LaneView::count; ++view)
                known = known || LaneView::name ((LaneView::Id)view).equalsIgnoreCase (value);
            if (!known)
                return "unknown lane " + value;
            // Kept as typed, so whoever looks the view up must ignore case too.
            laneView = value;
        }
        else if (arg == "--scale")
        {
            const auto number = parseNumber (value);
            if (!number.has_value() || *number < 1.0 || *number > 2.0)
                return "--scale must be between 1 and 2";
            scale = (float)*number;
        }
        else if (arg == "--seconds")
        {
            const auto number = parseNumber (value);
            // Zero is accepted and leaves the transport stopped.
            if (!number.has_value() || *number < 0.0 || *number > 3600.0)
                return "--seconds must be between 0 and 3600";
            seconds = *number;
        }
        else
            return "unknown option " + arg;

        // Only the shared options set this; the other branches return their error directly.
        if (error.isNotEmpty())
            return error;
    }
    return {};
}

juce::String ScreenshotOptions::readSharedOption (const juce::String& option,
                                                  const juce::String& value)
{
    // A fresh reader for each call holds this option's results alone, so the appends below never
    // repeat earlier entries.
    RenderOptions shared;
    if (const auto error = shared.parse ({option, value}); error.isNotEmpty())
        return error;

    // The later keys replace the earlier ones, as a later option does everywhere else.
    if (option == "--keys" || !shared.settings.heldKeys.empty())
    {
        // A --config without keys leaves the earlier ones alone: C5 followed by a file holding
        // only G5 gives 67, not 60 and 67.
        keys.clear();
        for (const auto note : shared.settings.heldKeys)
            keys.addIfNotAlreadyThere (note);
    }
    parameters.insert (parameters.end(), shared.settings.parameters.begin(),
                       shared.settings.parameters.end());
    // Appended rather than merged: the lanes are applied in list order, so the last value for a
    // step stands.
    lanes.insert (lanes.end(), shared.settings.lanes.begin(), shared.settings.lanes.end());
    return {};
}
