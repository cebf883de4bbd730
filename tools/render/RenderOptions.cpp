/*
 * Reads the command line into render settings and output files. parse() walks the arguments and
 * hands notes, numbers, lanes and fill bars to the small parsers before it; --config feeds a
 * file's words back into parse() on the same object, so they add to or override what came earlier.
 * Errors travel up as text, with empty text for success, while the parsers of single values answer
 * with -1 or an empty optional. What was read before an error stays in the settings, so they are
 * not to be used after one.
 */
#include "RenderOptions.h"

#include "InputFile.h"
#include "engine/SharedTables.h"
#include "model/ExactlyEqual.h"
#include "model/ParameterSchema.h"
#include "model/StateChunk.h"
#include "presets/PresetFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

// Gives the MIDI note number, or -1 for text that is no note or falls outside 0 to 127. Plain
// digits are the number itself; otherwise a letter, its sharps or flats and an octave are added
// up: F#3 is 5 + 1 + 3 * 12 = 42.
int parseNoteName (const juce::String& textIn)
{
    const auto text = textIn.trim();
    if (text.isEmpty())
        return -1;
    if (text.containsOnly ("0123456789"))
    {
        const int n = text.getIntValue();
        return n <= 127 ? n : -1;
    }

    // The two tables belong together by position: C is 0 semitones up, D is 2, and so on to B at
    // 11. Reordering one breaks the other.
    static const juce::String letters ("CDEFGAB");
    static const int semitones[] = {0, 2, 4, 5, 7, 9, 11};
    // Only this first letter may be in either case. In bb4 it is the note B and the second b is a
    // flat: 11 - 1 + 48 = 58.
    const int letter = letters.indexOfChar (juce::CharacterFunctions::toUpperCase (text[0]));
    if (letter < 0)
        return -1;

    int note = semitones[letter];
    int pos = 1;
    // Accidentals add up and may lead out of the octave: Cb5 is 0 - 1 + 60 = 59, the key below C5.
    // That is why the range is checked only at the end.
    while (pos < text.length() && (text[pos] == '#' || text[pos] == 'b'))
        note += text[pos++] == '#' ? 1 : -1;

    const auto octaveText = text.substring (pos);
    if (octaveText.isEmpty() || !octaveText.trimCharactersAtStart ("-").containsOnly ("0123456789"))
        return -1;
    // C5 = 60, as the editor's note buttons and the standalone keyboard name the keys.
    note += octaveText.getIntValue() * 12;
    // G10 is the highest name that fits, 7 + 120 = 127; G#10 gives 128 and is refused.
    return juce::isPositiveAndNotGreaterThan (note, 127) ? note : -1;
}

// Gives a finite decimal number, or nothing for any other text; spaces around it are ignored.
// from_chars does not depend on the locale, so 1.5 reads the same everywhere, and it takes no plus
// sign, so +5 is refused.
std::optional<double> parseNumber (const juce::String& textIn)
{
    const auto text = textIn.trim().toStdString();
    // from_chars alone would take "inf" and "nan"; it needs the whole token to be the number.
    if (text.empty() || text.find_first_not_of ("0123456789.-eE") != std::string::npos)
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    // 1-2 passes the test of characters, but from_chars stops after the 1, and the end pointer
    // shows that text is left over. 1e999 is too large for a double and comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite (value))
        return std::nullopt;
    return value;
}

// A number is tried first and returned as it is, whatever the id and without a range check. Only
// other text is looked up among the choices of the parameter with this id, and its index becomes
// the value. An unknown id or text then gives nothing.
std::optional<double> parseParameterValue (const juce::String& id, const juce::String& text)
{
    if (const auto number = parseNumber (text))
        return number;

    std::optional<double> choice;
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& p)
        {
            // Returning leaves only this one call, so the parameters that do not match are passed
            // over in turn.
            if (p.id() != id)
                return;
            // Parameters of kind unit have a list of texts of their own. In either list the
            // position is the value, so the order of the texts matters.
            const auto texts =
                p.row.kind == Larkspur::Kind::unit ? myNotetUnitSA : Larkspur::choiceTexts (p.row);
            if (const int index = texts.indexOf (text.trim()); index >= 0)
                choice = index;
        });
    return choice;
}

// Sets value only when the returned error is empty. The condition lane tries its own texts first,
// such as 1:4, and then accepts a number as the other lanes do.
juce::String parseLaneValue (const Larkspur::Lane::Address& address, const juce::String& text,
                             int& value)
{
    const auto& range = Larkspur::Lane::ranges[(size_t)address.lane];
    // Names the step in each error, since --set may be given many times.
    const auto where = "--set " + address.identifier() + ": ";
    if (address.lane == Larkspur::Lane::condition)
        if (const auto code = Larkspur::Condition::fromText (text.trim()))
        {
            value = *code;
            return {};
        }
    const auto number = parseNumber (text);
    if (!number.has_value())
        return where + "not a number" +
               (address.lane == Larkspur::Lane::condition ? " nor a condition: " : ": ") + text;
    // The value counts, not the spelling: 7.0 and 1e1 are whole numbers, 7.5 is not.
    if (!Larkspur::exactlyEqual (*number, std::floor (*number)))
        return where + "must be a whole number";
    if (*number < range.minimum || *number > range.maximum)
        return where + "must be between " + juce::String (range.minimum) + " and " +
               juce::String (range.maximum);
    // Converting a double that does not fit an int is undefined, so the cast has to come after the
    // range check.
    value = (int)*number;
    return {};
}

// Appends one inclusive pair for each token: 3-4,7 gives (3, 4) and (7, 7). Repeats and overlaps
// are kept as they come. Pairs read before a bad token stay in bars, so the caller has to stop on
// an error.
juce::String parseFillBars (const juce::String& text, std::vector<std::pair<int, int>>& bars)
{
    auto tokens = juce::StringArray::fromTokens (text.trim(), ",", "");
    if (tokens.isEmpty())
        return "--fill needs bars: --fill 3 or --fill 3-4,7";
    for (auto& token : tokens)
    {
        token = token.trim();
        const auto first = token.upToFirstOccurrenceOf ("-", false, false).trim();
        const auto last =
            token.contains ("-") ? token.fromFirstOccurrenceOf ("-", false, false).trim() : first;
        // Bars count from 1 as --bars does; "0" and "-2" are no bars.
        auto isBar = [] (const juce::String& t)
        { return t.isNotEmpty() && t.containsOnly ("0123456789") && t.length() <= 6; };
        // containsOnly holds for empty text, so the test for emptiness is what refuses 3- and -2.
        // In 3-4-5 the part after the first dash is 4-5, which is no bar either. At most six
        // digits keep getIntValue well within an int.
        if (!isBar (first) || !isBar (last))
            return "--fill: not a bar nor a range of bars (3, 3-4): " + token;
        const int from = first.getIntValue(), to = last.getIntValue();
        if (from < 1)
            return "--fill: bars count from 1: " + token;
        if (to < from)
            return "--fill: " + token + " ends before it begins";
        bars.emplace_back (from, to);
    }
    return {};
}

namespace
{
// Built from the same constants that parse() checks files against, so the help follows when a
// limit changes. The division drops any part of a megabyte.
juce::String inputLimits()
{
    auto megabytes = [] (juce::int64 bytes)
    { return juce::String (bytes / (1024 * 1024)) + " MB"; };
    return "Inputs are read from regular files only, of at most " +
           megabytes (InputFile::maxOptionsBytes) + " for --config,\n" +
           megabytes (StateChunk::maxBytes) + " for --state, " +
           megabytes (InputFile::maxTransportBytes) + " for --transport, " +
           megabytes (InputFile::maxMidiBytes) + " for --midi-in, " +
           megabytes (PresetFile::maxFileBytes) + " for --preset.\n";
}
} // namespace

// The option list is plain text that nothing ties to parse(): a new option has to be added in both
// places.
juce::String RenderOptions::usage()
{
    return "Usage: larkspur-render [options]\n"
           "  --keys \"C5 E5 G5\"     keys held from the start: names as the editor shows them\n"
           "                        (C5 = MIDI note 60, C0 = 0) or note numbers\n"
           "  --midi-in FILE        a standard MIDI file played into the sequencer\n"
           "  --set ID=VALUE        a parameter by identifier and value, or a note length's\n"
           "                        or a choice's text: --set block00=1 --set Speed0=8n\n"
           "                        --set direction1=reverse (repeatable; the identifiers\n"
           "                        count grids and steps from 0); a step's lane\n"
           "                        the same way: --set pitch00=7 --set condition13=1:4\n"
           "  --list-params         list every parameter: identifier, range, default, choices\n"
           "  --preset FILE         a preset file; with --program N applies program N\n"
           "  --program N           the program to apply from --preset (1 = first)\n"
           "  --state FILE          a saved host state to restore first\n"
           "  --tempo BPM           tempo (default 120)\n"
           "  --rate HZ             sample rate (default 44100)\n"
           "  --block N             block size (default 512)\n"
           "  --bars N              length in bars of four quarter notes, above 0 (default 4)\n"
           "  --fill BARS           hold the Fill switch during these bars, counted from 1 as\n"
           "                        --bars counts them: --fill 3, --fill 3-4,7 (repeatable);\n"
           "                        on at the first sample of a held bar, off at the first\n"
           "                        sample after it\n"
           "  --out FILE.mid        write the MIDI output, one track per channel\n"
           "  --wav FILE.wav        write the audio output (set inBuiltSynth=1 to hear the synth)\n"
           "  --png FILE.png        draw the notes as a piano roll, grids in their editor\n"
           "                        colours, bars numbered\n"
           "  --scene-at BAR=SCENE  ask for scene A..H as bar BAR begins (bars counted from 1,\n"
           "                        as --bars and the piano roll count them; repeatable): it\n"
           "                        plays from there by the Scene change rule (at once, the\n"
           "                        bar, or the first resync from it); bar 1 plays it from the\n"
           "                        start. Sent as a program change on the keys' input\n"
           "  --save-state FILE     write the host state with the settings applied (the\n"
           "                        standalone app opens it: Larkspur FILE)\n"
           "  --record FILE         write the session, parameters, lanes and MIDI as text, for\n"
           "                        replaying the render in another host\n"
           "  --transport FILE      a host session, one line per event at a sample of the\n"
           "                        host's clock: \"S play\", \"S stop\", \"S tempo BPM\",\n"
           "                        \"S locate POSITION [PPQ]\" (a transport sample; quarter\n"
           "                        notes from the tempo unless given), \"S on NOTE [VEL]\",\n"
           "                        \"S off NOTE\", \"S end\" (the length, instead of --bars);\n"
           "                        the transport starts stopped at 0\n"
           "  --config FILE         read more options from a file (it may include others, but\n"
           "                        not itself)\n"
           "  --quiet               no summary\n"
           "Outputs replace regular files only (a device, folder or link is refused), each\n"
           "whole or not at all.\n" +
           inputLimits();
}

// Goes from left to right: a repeated --tempo keeps the last value, while --keys, --set, --fill
// and --scene-at add to their lists in the order given. readConfig() calls it again in the middle
// of a run, so it must never reset the settings at its start.
juce::String RenderOptions::parse (const juce::StringArray& args)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i];
        // Moves i on to the value, so that the loop does not read it again as an option. The next
        // argument is taken whatever it looks like, leading dashes included.
        auto value = [&] (juce::String& out) -> bool
        {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        juce::String v;

        // Returns the error, or empty text once out holds the number. Both limits are themselves
        // allowed.
        auto number = [&] (double min, double max, double& out) -> juce::String
        {
            if (!value (v))
                return arg + " needs a value";
            const auto parsed = parseNumber (v);
            if (!parsed.has_value())
                return arg + ": not a number: " + v;
            out = *parsed;
            if (out < min || out > max)
                return arg + " must be between " + juce::String (min) + " and " +
                       juce::String (max);
            return {};
        };

        if (arg == "--help" || arg == "-h")
        {
            help = true;
        }
        else if (arg == "--quiet")
        {
            quiet = true;
        }
        else if (arg == "--list-params")
        {
            listParameters = true;
        }
        else if (arg == "--keys")
        {
            if (!value (v))
                return "--keys needs a list of notes";
            // Spaces and commas both separate, so "C5, E5" has an empty token between its notes,
            // which is skipped.
            for (const auto& token : juce::StringArray::fromTokens (v, " ,", ""))
            {
                if (token.isEmpty())
                    continue;
                const int note = parseNoteName (token);
                if (note < 0)
                    return "--keys: not a note: " + token;
                settings.heldKeys.push_back (note);
            }
        }
        else if (arg == "--fill")
        {
            if (!value (v))
                return "--fill needs bars: --fill 3 or --fill 3-4,7";
            if (auto error = parseFillBars (v, settings.fillBars); error.isNotEmpty())
                return error;
        }
        else if (arg == "--set")
        {
            if (!value (v) || !v.containsChar ('='))
                return "--set needs ID=VALUE";
            // Only the first = splits, so the value may contain more of them: condition13=1:4
            // gives the id condition13 and the text 1:4.
            const auto id = v.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = v.fromFirstOccurrenceOf ("=", false, false).trim();
            // Lanes are tried before parameters and kept in a list of their own, as whole numbers.
            // An id that reads as a lane never reaches the parameter lookup.
            if (const auto address = Larkspur::Lane::Address::parse (id))
            {
                int laneValue = 0;
                if (auto error = parseLaneValue (*address, text, laneValue); error.isNotEmpty())
                    return error;
                settings.lanes.emplace_back (*address, laneValue);
                continue;
            }
            const auto plain = parseParameterValue (id, text);
            if (!plain.has_value())
                return "--set " + id + ": not a number nor one of its choices: " + text;
            settings.parameters.emplace_back (id, (float)*plain);
        }
        else if (arg == "--scene-at")
        {
            if (!value (v) || !v.containsChar ('='))
                return "--scene-at needs BAR=SCENE (a bar from 1 and a scene A..H)";
            const auto barText = v.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto bar = parseNumber (barText);
            const int scene = Larkspur::sceneOfLetter (v.fromFirstOccurrenceOf ("=", false, false));
            // has_value has to be tested first, because the tests after it read the number. 5=C
            // passes; 2.5=C is refused, as a change falls on the beginning of a bar.
            if (!bar.has_value() || *bar < 1.0 || *bar > 10000.0 ||
                !Larkspur::exactlyEqual (*bar, std::floor (*bar)))
                return "--scene-at: the bar must be a whole number from 1 to 10000: " + barText;
            if (scene < 0)
                return "--scene-at: the scene must be a letter from A to H: " + v;
            settings.sceneChanges.emplace_back ((int)*bar, scene);
        }
        else if (arg == "--tempo" || arg == "--rate" || arg == "--block" || arg == "--bars" ||
                 arg == "--program")
        {
            double n = 0;
            // The last pair belongs to --program. An option added to this branch needs a case here
            // and another in the assignments below, or it would be taken for --program.
            const auto limits = arg == "--tempo"   ? std::pair (1.0, 999.0)
                                : arg == "--rate"  ? std::pair (8000.0, 384000.0)
                                : arg == "--block" ? std::pair (1.0, 65536.0)
                                : arg == "--bars"  ? std::pair (0.0, 10000.0)
                                                   : std::pair (1.0, 100000.0);
            if (auto error = number (limits.first, limits.second, n); error.isNotEmpty())
                return error;
            // The range includes its lower limit, so 0 gets past it and is refused here. Part of a
            // bar, such as 0.5, is allowed.
            if (arg == "--bars" && n <= 0.0)
                return "--bars must be above 0";
            // Both are stored as int, and the cast would silently cut 512.5 down to 512.
            if ((arg == "--block" || arg == "--program") &&
                !Larkspur::exactlyEqual (n, std::floor (n)))
                return arg + " must be a whole number";
            if (arg == "--tempo")
                settings.tempo = n;
            else if (arg == "--rate")
                settings.sampleRate = n;
            else if (arg == "--block")
                settings.blockSize = (int)n;
            else if (arg == "--bars")
                settings.bars = n;
            else
                settings.program = (int)n;
        }
        else if (arg == "--midi-in" || arg == "--preset" || arg == "--state" || arg == "--config" ||
                 arg == "--transport")
        {
            if (!value (v))
                return arg + " needs a file";
            // Relative names start from the working directory, even those inside a config file,
            // whose own folder plays no part. An absolute path stays as it is.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (v);
            if (arg == "--transport")
            {
                juce::String script;
                if (auto error = InputFile::readText (file, InputFile::maxTransportBytes, script);
                    error.isNotEmpty())
                    return arg + ": " + error;
                // The error names the script instead of the option, because it goes on to give a
                // line in that file.
                if (auto error = parseTransportScript (script); error.isNotEmpty())
                    return file.getFileName() + ": " + error;
            }
            else if (arg == "--config")
            {
                if (auto error = readConfig (file); error.isNotEmpty())
                    return error;
            }
            else
            {
                // Read later, by the render: checked here so that a device or a FIFO is refused
                // with the other arguments, before anything runs.
                const auto limit = arg == "--preset"  ? PresetFile::maxFileBytes
                                   : arg == "--state" ? (juce::int64)StateChunk::maxBytes
                                                      : InputFile::maxMidiBytes;
                if (auto error = InputFile::check (file, limit); error.isNotEmpty())
                    return arg + ": " + error;
                (arg == "--preset"  ? settings.presetFile
                 : arg == "--state" ? settings.stateFile
                                    : settings.midiInFile) = file;
            }
        }
        else if (arg == "--out" || arg == "--wav" || arg == "--record" || arg == "--save-state" ||
                 arg == "--png")
        {
            if (!value (v))
                return arg + " needs a file name";
            // The WAV is written after the render, so the wish for audio has to be in the settings
            // beforehand.
            if (arg == "--wav")
                settings.keepAudio = true;
            (arg == "--out"      ? midiOut
             : arg == "--wav"    ? wavOut
             : arg == "--record" ? recordOut
             : arg == "--png"    ? pngOut
                                 : stateOut) =
                juce::File::getCurrentWorkingDirectory().getChildFile (v);
        }
        else
        {
            return "unknown option: " + arg;
        }
    }

    // Checked after the loop, so that --program may stand before --preset in the same list.
    if (settings.program > 0 && settings.presetFile == juce::File())
        return "--program needs --preset";
    return {};
}

// Turns the file into a list of words and parses them as further options. configsBeingRead is the
// stack of files now open, so a file that leads back to itself is found before it recurses without
// end. Including one file twice in a row is fine, since it has left the stack by then.
juce::String RenderOptions::readConfig (const juce::File& file)
{
    if (const auto loop = std::find (configsBeingRead.begin(), configsBeingRead.end(), file);
        loop != configsBeingRead.end())
    {
        // Starts at the repeated file, not at the outermost one: if main includes a, a includes b
        // and b includes a, the message shows a > b > a.
        juce::StringArray names;
        for (auto f = loop; f != configsBeingRead.end(); ++f)
            names.add (f->getFileName());
        names.add (file.getFileName());
        return file.getFileName() + " includes itself: " + names.joinIntoString (" > ");
    }

    juce::String text;
    if (auto error = InputFile::readText (file, InputFile::maxOptionsBytes, text);
        error.isNotEmpty())
        return "--config: " + error;

    juce::StringArray more;
    // A # makes a comment only at the start of a line. All lines feed one list, so an option and
    // its value may stand on separate lines.
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto trimmed = line.trim();
        if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            continue;
        juce::StringArray tokens;
        // Spaces inside quotes do not split, and the quotes stay on the token until unquoted()
        // removes them: --keys "C5 E5" becomes the two words --keys and C5 E5.
        tokens.addTokens (trimmed, " ", "\"");
        for (auto& t : tokens)
            more.add (t.unquoted());
    }

    configsBeingRead.push_back (file);
    const auto error = parse (more);
    // Done before the error is looked at, so the stack is right again after a failure too.
    configsBeingRead.pop_back();
    // Each level puts its own name in front, so an error in b, included by a, begins with a: b:
    // and shows the way to it.
    return error.isEmpty() ? error : file.getFileName() + ": " + error;
}

// Each line begins with a sample and goes one of three ways: notes into the input, end into the
// length, the rest through TransportChange. Entries are appended in the order of the file, without
// sorting.
juce::String RenderOptions::parseTransportScript (const juce::String& text)
{
    const auto lines = juce::StringArray::fromLines (text);
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isEmpty())
            continue;
        // i also counts the lines that were skipped, so the number is the one a text editor shows.
        const auto where = "line " + juce::String (i + 1) + ": ";

        auto tokens = juce::StringArray::fromTokens (line, " \t", "");
        tokens.removeEmptyStrings();
        // The line is not blank, so there is a first token. There may be no second one;
        // StringArray then answers with an empty string, which is neither on, off nor end.
        if (!tokens[0].containsOnly ("0123456789"))
            return where + "not a sample: " + tokens[0];
        const auto at = tokens[0].getLargeIntValue();

        if (tokens[1] == "on" || tokens[1] == "off")
        {
            const int note = tokens.size() >= 3 ? parseNoteName (tokens[2]) : -1;
            const int velocity = tokens.size() == 4 ? tokens[3].getIntValue() : 100;
            // on takes a note and perhaps a velocity, 100 if left out; off takes a note alone. The
            // velocity's digits are tested separately because getIntValue would read 90x as 90.
            if (note < 0 || tokens.size() > (tokens[1] == "on" ? 4 : 3) ||
                !juce::isPositiveAndNotGreaterThan (velocity, 127) ||
                (tokens.size() == 4 && !tokens[3].containsOnly ("0123456789")))
                return where + "cannot read \"" + line + "\"";
            settings.input.emplace_back (
                at, tokens[1] == "on" ? juce::MidiMessage::noteOn (1, note, (juce::uint8)velocity)
                                      : juce::MidiMessage::noteOff (1, note));
        }
        else if (tokens[1] == "end" && tokens.size() == 2)
        {
            // A later end replaces an earlier one. With more words after it, end does not match
            // here and the line goes on to TransportChange::parse.
            settings.lengthInSamples = at;
        }
        else if (const auto change = TransportChange::parse (line))
        {
            settings.transport.push_back (*change);
        }
        else
        {
            return where + "cannot read \"" + line + "\"";
        }
    }
    // Notes and an end are not enough, as the transport starts out stopped. The list is shared by
    // all scripts of a run, so changes from an earlier --transport count as well.
    if (settings.transport.empty())
        return "no transport changes (the transport would never start)";
    return {};
}
