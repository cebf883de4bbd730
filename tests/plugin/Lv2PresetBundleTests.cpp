/*
 * Checks LV2 preset bundles by reading them back as a host would, not by comparing their text. An
 * external Turtle parser turns a written file into triples, small queries pick subjects and
 * objects out of these, and two readers on top rebuild what the manifest lists and what a single
 * preset file holds. Tests of names and encoding need no disk, while those that write work in a
 * temporary folder of their own. The last test saves programs through a processor and restores the
 * exported states into new instances.
 */
#include "ProgramSamples.h"
#include "TestHost.h"
#include "formats/lv2/Lv2PresetBundle.h"

#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <set>
#include <unistd.h>

namespace
{
// Names are spelled out in full because the parser's N-Triples output has no prefixes: a term
// written as rdfs:label in Turtle arrives as the whole address.
const juce::String pluginUri = "http://larkspur-audio.org/plugins/larkspur";
const juce::String rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
const juce::String rdfsSeeAlso = "http://www.w3.org/2000/01/rdf-schema#seeAlso";
const juce::String rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
const juce::String psetPreset = "http://lv2plug.in/ns/ext/presets#Preset";
const juce::String lv2AppliesTo = "http://lv2plug.in/ns/lv2core#appliesTo";
const juce::String stateState = "http://lv2plug.in/ns/ext/state#state";

// Builds a tiny state whose content is plain from the call; each value is narrowed to one byte.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto b = (juce::uint8)v;
        block.append (&b, 1);
    }
    return block;
}

/** A state chunk of some kilobytes that differs per seed, every byte value included. */
juce::MemoryBlock stateFor (int seed)
{
    juce::MemoryBlock block;
    juce::Random random (seed);
    // The first 256 bytes count from 0 to 255, and the rest come from a generator that repeats for
    // the same seed. The length grows with the seed too, so states of different seeds never
    // compare equal.
    for (int i = 0; i < 6000 + seed; ++i)
    {
        const auto b = (juce::uint8) (i < 256 ? i : random.nextInt (256));
        block.append (&b, 1);
    }
    return block;
}

// Returns the first match in PATH order, or an empty File when there is none, which the caller
// must check for.
juce::File findOnPath (const juce::String& program)
{
    juce::StringArray dirs;
    // The last argument lists quote characters; with none, a quotation mark in PATH is an ordinary
    // character.
    dirs.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", "");
    for (const auto& dir : dirs)
    {
        const auto candidate = juce::File (dir).getChildFile (program);
        // An empty PATH entry is skipped. Only the file's existence is checked here; whether it
        // can be run shows when the process is started.
        if (dir.isNotEmpty() && candidate.existsAsFile())
            return candidate;
    }
    return {};
}

/** One parsed triple; literals unescaped, blank nodes as "_:id". */
struct Triple
{
    juce::String subject, predicate, object;
    bool objectIsLiteral = false;
};

// Undoes the N-Triples escapes so that labels can be compared with the names first written. A
// backslash followed by u takes four hex digits and by U eight; the other escapes are single
// letters or signs.
juce::String unescapeNTriples (const juce::String& escaped)
{
    juce::String out;
    for (auto p = escaped.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p != '\\')
        {
            out << juce::String::charToString (*p);
            continue;
        }
        ++p;
        const auto c = *p;
        if (c == 'u' || c == 'U')
        {
            const int digits = c == 'u' ? 4 : 8;
            juce::String hex;
            for (int i = 0; i < digits; ++i)
                hex << juce::String::charToString (*++p);
            out << juce::String::charToString ((juce::juce_wchar)hex.getHexValue32());
        }
        else
        {
            const std::map<juce::juce_wchar, const char*> simple{
                {'t', "\t"}, {'n', "\n"}, {'r', "\r"}, {'b', "\b"},
                {'f', "\f"}, {'"', "\""}, {'\'', "'"}, {'\\', "\\"}};
            // The lookup throws for an escape that is not in the table, so an unknown one fails
            // the test instead of slipping into the text.
            out << simple.at (c);
        }
    }
    return out;
}

/** Reads one N-Triples term at p: <iri>, _:blank or "literal" with an optional tag. */
juce::String readTerm (juce::String::CharPointerType& p, bool& isLiteral)
{
    // The pointer is taken by reference and left just behind the term, so successive calls on one
    // line give subject, predicate and object in turn.
    while (*p == ' ')
        ++p;
    isLiteral = *p == '"';
    juce::String term;
    if (*p == '<')
    {
        for (++p; *p != '>'; ++p)
            term << juce::String::charToString (*p);
        ++p;
    }
    else if (isLiteral)
    {
        juce::String raw;
        // Ends at the first quote that is not escaped. A backslash takes the next character along
        // with it, so \" stays inside the literal; the escapes are kept here and decoded once the
        // whole text is gathered.
        for (++p; *p != '"'; ++p)
        {
            raw << juce::String::charToString (*p);
            if (*p == '\\')
                raw << juce::String::charToString (*++p);
        }
        ++p;
        while (*p != ' ' && !p.isEmpty()) // ^^<datatype> or @lang
            ++p;
        term = unescapeNTriples (raw);
    }
    else
    {
        // A blank node keeps its "_:" prefix, so the object of one triple can be matched as it
        // stands with the subject of another.
        for (; *p != ' ' && !p.isEmpty(); ++p)
            term << juce::String::charToString (*p);
    }
    return term;
}

/** The file parsed by sordi, the Turtle reader hosts share through lilv. Fails the test when
    sordi rejects the file. */
std::vector<Triple> parseWithSordi (const juce::File& ttl)
{
    const auto sordi = findOnPath ("sordi");
    if (sordi == juce::File())
    {
        ADD_FAILURE() << "sordi is not installed (scripts/install-deps.sh installs it)";
        return {};
    }

    juce::ChildProcess process;
    // The last argument is the base address. Giving the file's own address makes relative
    // references resolve to the place the file is in, and an empty reference to the file itself.
    const juce::StringArray args{
        sordi.getFullPathName(),         "-i", "turtle", "-o", "ntriples", ttl.getFullPathName(),
        juce::URL (ttl).toString (false)};
    // Only standard output is requested, so that the parser's messages do not get mixed up with
    // the triples.
    if (!process.start (args, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "cannot run sordi";
        return {};
    }
    // The output is read before waiting for the end: a process whose pipe is full blocks until
    // somebody reads, so waiting first could stall on a large file.
    const auto output = process.readAllProcessOutput();
    EXPECT_TRUE (process.waitForProcessToFinish (60000));
    // A rejected file is recorded as a failure but does not stop here; the triples printed before
    // the error are still returned.
    EXPECT_EQ (process.getExitCode(), 0u) << ttl.getFullPathName() << " does not parse:\n"
                                          << ttl.loadFileAsString();

    std::vector<Triple> triples;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.trim().isEmpty())
            continue;
        auto p = line.getCharPointer();
        Triple t;
        // Only an object can be a literal in RDF, so the flag is dropped for the first two terms.
        // The closing dot of the line is never read.
        bool literal = false;
        t.subject = readTerm (p, literal);
        t.predicate = readTerm (p, literal);
        t.object = readTerm (p, t.objectIsLiteral);
        triples.push_back (t);
    }
    return triples;
}

// Returns all matches, repeats included, so that callers can insist on exactly one rather than
// silently take the first.
std::vector<juce::String> objectsOf (const std::vector<Triple>& triples,
                                     const juce::String& subject, const juce::String& predicate)
{
    std::vector<juce::String> result;
    for (const auto& t : triples)
        if (t.subject == subject && t.predicate == predicate)
            result.push_back (t.object);
    return result;
}

// Gives the subjects in the order of the parser's output, one for each matching type triple; a
// file describing two presets therefore yields two.
std::vector<juce::String> subjectsOfType (const std::vector<Triple>& triples,
                                          const juce::String& type)
{
    std::vector<juce::String> result;
    for (const auto& t : triples)
        if (t.predicate == rdfType && t.object == type)
            result.push_back (t.subject);
    return result;
}

// Must form the address just as the base passed to the parser does, since the two are compared as
// strings.
juce::String fileUri (const juce::File& f)
{
    return juce::URL (f).toString (false);
}

/** What a host finds in one preset file: its label and the state chunk it would restore. */
struct ReadPreset
{
    juce::String label;
    juce::MemoryBlock state;
    bool valid = false;
};

// Returns with valid still false, and a failure recorded, when the file does not describe exactly
// one preset. Callers have to check valid before using the label or the state.
ReadPreset readPresetFile (const juce::File& ttl)
{
    const auto triples = parseWithSordi (ttl);
    const auto subject = fileUri (ttl);
    ReadPreset read;

    const auto presets = subjectsOfType (triples, psetPreset);
    const auto appliesTo = objectsOf (triples, subject, lv2AppliesTo);
    const auto labels = objectsOf (triples, subject, rdfsLabel);
    const auto states = objectsOf (triples, subject, stateState);
    // The one preset must be the file itself, under its own address. The size of appliesTo is
    // tested before its first element is read, as an empty list has none.
    if (presets != std::vector<juce::String>{subject} || appliesTo.size() != 1 ||
        appliesTo[0] != pluginUri || labels.size() != 1 || states.size() != 1)
    {
        ADD_FAILURE() << ttl.getFileName() << " is not one preset of the plug-in:\n"
                      << ttl.loadFileAsString();
        return read;
    }

    // The wrapper reads exactly this property, an atom:String (a plain literal) in its own
    // base64, into setStateInformation.
    const auto values = objectsOf (triples, states[0], Lv2PresetBundle::statePropertyUri());
    // The state is a node of its own: the preset points to it, and the property with the encoded
    // chunk hangs on that node, hence the second query.
    if (values.size() != 1)
    {
        ADD_FAILURE() << ttl.getFileName() << " has no state string";
        return read;
    }
    read.label = labels[0];
    // The flag is the decoder's own result, so a string that is not in its format leaves the
    // preset invalid even though the label was read.
    read.valid = read.state.fromBase64Encoding (values[0]);
    return read;
}

/** The presets the manifest lists: file name -> label. */
std::map<juce::String, juce::String> manifestPresets (const juce::File& folder)
{
    const auto manifest = folder.getChildFile ("manifest.ttl");
    const auto triples = parseWithSordi (manifest);
    std::map<juce::String, juce::String> result;
    for (const auto& subject : subjectsOfType (triples, psetPreset))
    {
        EXPECT_EQ (objectsOf (triples, subject, lv2AppliesTo),
                   std::vector<juce::String>{pluginUri});
        // In the manifest a preset's subject is the address of its file, so the seeAlso link has
        // to point back to the same address.
        EXPECT_EQ (objectsOf (triples, subject, rdfsSeeAlso), std::vector<juce::String>{subject});
        const auto labels = objectsOf (triples, subject, rdfsLabel);
        // Converting the address to a local file gives back the plain file name, which the tests
        // compare with the names on disk.
        const auto file = juce::URL (subject).getLocalFile();
        EXPECT_EQ (file.getParentDirectory(), folder) << subject;
        // A placeholder stands in when there is not exactly one label, so the comparison in the
        // test fails with a readable text. Two entries for one file would collapse into one key
        // and show up in the map's size.
        result[file.getFileName()] = labels.size() == 1 ? labels[0] : juce::String ("<no label>");
    }
    return result;
}

// Lists files and folders directly inside, without descending. Hidden entries are not filtered
// out, so a leftover temporary file would appear as well.
std::set<juce::String> fileNamesIn (const juce::File& folder)
{
    std::set<juce::String> names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                juce::File::FollowSymlinks::no))
        names.insert (f.getFileName());
    return names;
}

// Gives each test a folder that did not exist before and deletes it afterwards. The members are
// initialised in order, so root has to stay declared before bundle. The bundle folder itself is
// not created here: making it is part of what write is tested for.
class Lv2PresetBundleTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (root.createDirectory().wasOk()); }
    void TearDown() override
    {
        // A test that makes the bundle read-only can leave early on a failed assertion. Write
        // permission is therefore given back first, or the files inside could not be deleted.
        for (const auto& d : root.findChildFiles (juce::File::findDirectories, true))
            d.setReadOnly (false);
        root.setReadOnly (false);
        root.deleteRecursively();
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("larkspur-lv2-presets", "", false);
    const juce::File bundle = root.getChildFile ("Larkspur-presets.lv2");
};

//==============================================================================
TEST (Lv2PresetBundleFormat, StateIsStoredAsTheLv2WrapperReadsIt)
{
    // The wrapper stores and restores the chunk under "<plug-in URI>:StateString" as an
    // atom:String in juce::MemoryBlock's own base64 (not RFC 4648, which it cannot decode).
    EXPECT_EQ (Lv2PresetBundle::statePropertyUri(), pluginUri + ":StateString");

    // This state has 6001 bytes, one more than a multiple of three, so the encoding also has to
    // carry an incomplete last group.
    const auto state = stateFor (1);
    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (Lv2PresetBundle::encodeState (state)));
    EXPECT_TRUE (decoded == state);

    // An empty state has to decode successfully to zero bytes, which is different from a failed
    // decode.
    juce::MemoryBlock empty;
    ASSERT_TRUE (empty.fromBase64Encoding (Lv2PresetBundle::encodeState ({})));
    EXPECT_EQ (empty.getSize(), 0u);
}

TEST (Lv2PresetBundleFormat, FileNamesStayInTheFolderAndAreStable)
{
    // Mixes names that try to climb out of the folder, names that are equal or differ only in
    // case, names with nothing readable in them, and one far beyond the length limit.
    const std::vector<Lv2PresetBundle::Entry> entries{
        {"../../etc/passwd", {}},
        {"/abs", {}},
        {"a/b\\c", {}},
        {"Same", {}},
        {"Same", {}},
        {"same", {}},
        {"", {}},
        {"..", {}},
        {"dot.ttl", {}},
        {"Früh", {}},
        {juce::String::repeatedString ("x", 300), {}}};
    const auto names = Lv2PresetBundle::fileNamesFor (entries);
    // Fatal, because the checks below index names by the position of their entry.
    ASSERT_EQ (names.size(), entries.size());

    std::set<juce::String> unique (names.begin(), names.end());
    EXPECT_EQ (unique.size(), names.size()) << "two presets share a file";
    for (const auto& name : names)
    {
        EXPECT_TRUE (Lv2PresetBundle::isPresetFileName (name)) << name;
        EXPECT_TRUE (name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789-_."))
            << name;
        EXPECT_FALSE (name.contains ("..")) << name;
        // The sum follows the parts of a name: "preset-" is 7, then the readable part, a dash, 8
        // hash digits, up to 3 for a counter such as "-12", and 4 for ".ttl". The name of 300
        // letters is the one that puts the limit to the test.
        EXPECT_LE (name.length(), 7 + Lv2PresetBundle::maxReadableLength + 1 + 8 + 3 + 4) << name;
    }
    // The leading dots and slashes leave no trace, while the slash between the two words becomes
    // an underscore.
    EXPECT_TRUE (names[0].startsWith ("preset-etc_passwd-")) << names[0];
    EXPECT_TRUE (names[4].endsWith ("-2.ttl"))
        << "the second \"Same\" gets a counter: " << names[4];

    // A program keeps its file name when the programs before it change.
    EXPECT_EQ (Lv2PresetBundle::fileNamesFor ({entries[3]})[0], names[3]);
    // Here the entry moves from position 9 to position 1 behind an unrelated name and must still
    // get the same file name.
    EXPECT_EQ (Lv2PresetBundle::fileNamesFor ({{"Other", {}}, entries[9]})[1], names[9]);
}

// A name holding malformed UTF-8 (a lead byte whose sequence the end cuts off) gives a file
// name from its bytes up to the end and no further (this read past the end under ASan).
TEST (Lv2PresetBundleFormat, AMalformedNameIsReadUpToItsEnd)
{
    struct Case
    {
        const char* bytes;
        const char* readable; // between "preset-" and the hash
    };
    // The byte f0 announces a sequence of four and e2 one of three, but both strings end sooner,
    // leaving "Pad". In "A\xc3 B" a space follows where a continuation byte belongs, and one
    // underscore covers the gap. The last case is valid: its two bytes form a single character
    // outside the allowed set and give one underscore.
    const Case cases[] = {
        {"Pad\xf0", "Pad"}, {"Pad\xe2\x82", "Pad"}, {"\xf4", ""},
        {"A\xc3 B", "A_B"}, {"\xff\xfeX", "X"},     {"Fr\xc3\xbch", "Fr_h"},
    };
    for (const auto& c : cases)
    {
        // Its bytes as they are: the string holds the malformed sequence itself.
        const auto name = juce::String::fromUTF8 (c.bytes, (int)std::strlen (c.bytes));
        const auto fileName = Lv2PresetBundle::fileNamesFor ({{name, {}}})[0];
        const juce::String readable (c.readable);
        // The dash after the readable part pins down where it ends, so "Pad" followed by stray
        // characters would not match. With nothing readable, the hash follows "preset-" directly.
        EXPECT_TRUE (fileName.startsWith ("preset-" + readable + (readable.isEmpty() ? "" : "-")))
            << c.bytes << ": " << fileName;
        EXPECT_TRUE (Lv2PresetBundle::isPresetFileName (fileName)) << fileName;
    }
}

TEST (Lv2PresetBundleFormat, OnlyItsOwnNamePatternIsRecognised)
{
    struct Case
    {
        const char* name;
        bool ours;
    };
    // The hash must be eight lower-case hex digits placed right before the extension or the
    // counter. Counters begin at 2, as the second of two equal names gets "-2", so "-1" is refused
    // while "-3" is accepted.
    const Case cases[]{{"preset-Lead-0123abcd.ttl", true},
                       {"preset-0123abcd.ttl", true},
                       {"preset-a-b-0123abcd-3.ttl", true},
                       {"manifest.ttl", false},
                       {"preset-Lead.ttl", false},
                       {"preset-Lead-0123ABCD.ttl", false},
                       {"preset-Lead-0123abcd-1.ttl", false},
                       {"preset-Lead-0123abcd.ttl.bak", false},
                       {"preset-Lead-0123abcd_temp1f.ttl", false},
                       {"other-0123abcd.ttl", false},
                       {"preset-Le ad-0123abcd.ttl", false}};
    for (const auto& c : cases)
        EXPECT_EQ (Lv2PresetBundle::isPresetFileName (c.name), c.ours) << c.name;
}

//==============================================================================
TEST_F (Lv2PresetBundleTest, HostsReadEveryNameAndStateExactly)
{
    // These names contain what Turtle treats specially, such as quotes, backslashes, line breaks,
    // control characters and directives, along with path separators and blanks. Each label must
    // come back unchanged even where the file name cannot show it.
    const std::vector<juce::String> names{
        "Plain",
        "Say \"hi\"",
        "back\\slash \\\" \\n",
        "two\nlines\r\nthree",
        "tab\there",
        "../../escape",
        "a/b/c",
        juce::String::fromUTF8 (
            "Fr\xc3\xbch \xe2\x99\xaa \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9"),
        "",
        "   ",
        "<tag> & #hash ; . @prefix",
        "\"\"\"",
        juce::String::charToString (1) + "ctl" + juce::String::charToString (0x7f),
        juce::String::repeatedString ("long ", 80),
        "Same",
        "Same",
    };
    std::vector<Lv2PresetBundle::Entry> entries;
    // Each entry gets a state of its own seed, so the two programs called "Same" can still be told
    // apart by their chunks.
    for (size_t i = 0; i < names.size(); ++i)
        entries.push_back ({names[i], stateFor ((int)i)});

    ASSERT_TRUE (Lv2PresetBundle::write (bundle, entries));

    // The names are computed a second time rather than returned by write, which works because
    // equal entries give equal names.
    const auto fileNames = Lv2PresetBundle::fileNamesFor (entries);
    std::set<juce::String> expectedFiles (fileNames.begin(), fileNames.end());
    expectedFiles.insert ("manifest.ttl");
    EXPECT_EQ (fileNamesIn (bundle), expectedFiles) << "a stray or temporary file was left";
    EXPECT_EQ (fileNamesIn (root), std::set<juce::String>{bundle.getFileName()})
        << "a file was written outside the bundle";

    const auto listed = manifestPresets (bundle);
    // The map is keyed by file name, so two presets sharing a file would make it smaller than the
    // list of entries.
    EXPECT_EQ (listed.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE (fileNames[i]);
        // The count is tested first because at() throws for a missing key; a preset that is not
        // listed then shows as "<missing>".
        EXPECT_EQ (listed.count (fileNames[i]) == 1 ? listed.at (fileNames[i]) : "<missing>",
                   entries[i].name);
        const auto read = readPresetFile (bundle.getChildFile (fileNames[i]));
        ASSERT_TRUE (read.valid);
        EXPECT_EQ (read.label, entries[i].name);
        EXPECT_TRUE (read.state == entries[i].state) << "the state chunk changed";
    }
}

TEST_F (Lv2PresetBundleTest, DroppedPresetsAreRemovedAndNothingElse)
{
    const std::vector<Lv2PresetBundle::Entry> three{
        {"Alpha", bytes ({1})}, {"Beta", bytes ({2})}, {"Gamma", bytes ({3})}};
    ASSERT_TRUE (Lv2PresetBundle::write (bundle, three));
    const auto names = Lv2PresetBundle::fileNamesFor (three);

    // Files this class did not write, one of them under a name of its pattern.
    const auto lookalike = bundle.getChildFile ("preset-Lookalike-0123abcd.ttl");
    const std::map<juce::String, juce::String> foreign{{"notes.txt", "mine"},
                                                       {"other.ttl", "# someone else's\n"},
                                                       {lookalike.getFileName(), "# a user's\n"}};
    for (const auto& [name, text] : foreign)
        ASSERT_TRUE (bundle.getChildFile (name).replaceWithText (text, false, false, "\n"));
    // A folder under a name of the pattern must survive too, so a matching name alone is no reason
    // to delete something.
    ASSERT_TRUE (bundle.getChildFile ("preset-dir-0123abcd.ttl").createDirectory().wasOk());

    // Leaves out Beta, so its file must go while the files at positions 0 and 2 stay.
    const std::vector<Lv2PresetBundle::Entry> two{three[0], three[2]};
    ASSERT_TRUE (Lv2PresetBundle::write (bundle, two));
    EXPECT_FALSE (bundle.getChildFile (names[1]).exists());
    EXPECT_TRUE (bundle.getChildFile (names[0]).existsAsFile());
    EXPECT_TRUE (bundle.getChildFile (names[2]).existsAsFile());
    EXPECT_EQ (manifestPresets (bundle),
               (std::map<juce::String, juce::String>{{names[0], "Alpha"}, {names[2], "Gamma"}}));

    // Renamed: the old name's file goes, the new one comes.
    ASSERT_TRUE (Lv2PresetBundle::write (bundle, {{"Alpha 2", bytes ({1})}, three[2]}));
    EXPECT_FALSE (bundle.getChildFile (names[0]).exists());
    // The file was written with a state but is looked up with an empty one: the file name depends
    // on the program's name alone.
    EXPECT_EQ (
        readPresetFile (bundle.getChildFile (Lv2PresetBundle::fileNamesFor ({{"Alpha 2", {}}})[0]))
            .label,
        "Alpha 2");

    // An empty list still leaves a manifest that parses, just without presets in it.
    ASSERT_TRUE (Lv2PresetBundle::write (bundle, {}));
    EXPECT_TRUE (manifestPresets (bundle).empty());
    // What should remain is the manifest, the folder and the foreign files; the set comparison at
    // the end also catches a preset that was left behind.
    std::set<juce::String> left{"manifest.ttl", "preset-dir-0123abcd.ttl"};
    for (const auto& [name, text] : foreign)
    {
        left.insert (name);
        EXPECT_EQ (bundle.getChildFile (name).loadFileAsString(), text) << name;
    }
    EXPECT_EQ (fileNamesIn (bundle), left);
}

TEST_F (Lv2PresetBundleTest, FailsWithoutTouchingWhatIsNotItsOwn)
{
    const std::vector<Lv2PresetBundle::Entry> entries{{"Alpha", bytes ({1, 2})}};

    // The folder cannot be made: a file is in the way (this holds even for root).
    const auto aFile = root.getChildFile ("a-file");
    ASSERT_TRUE (aFile.replaceWithText ("x"));
    // Covers the file as the target itself, as the parent of the target, and an empty path. The
    // file's content must be the same afterwards.
    EXPECT_FALSE (Lv2PresetBundle::write (aFile, entries));
    EXPECT_FALSE (Lv2PresetBundle::write (aFile.getChildFile ("bundle.lv2"), entries));
    EXPECT_EQ (aFile.loadFileAsString(), "x");
    EXPECT_FALSE (Lv2PresetBundle::write (juce::File(), entries));

    // Another bundle's manifest is never replaced.
    const auto other = root.getChildFile ("other.lv2");
    ASSERT_TRUE (other.createDirectory().wasOk());
    const juce::String otherManifest = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n";
    ASSERT_TRUE (
        other.getChildFile ("manifest.ttl").replaceWithText (otherManifest, false, false, "\n"));
    EXPECT_FALSE (Lv2PresetBundle::write (other, entries));
    EXPECT_EQ (other.getChildFile ("manifest.ttl").loadFileAsString(), otherManifest);
    // The refusal has to come before anything is written: no preset file may lie beside the
    // foreign manifest.
    EXPECT_EQ (fileNamesIn (other), std::set<juce::String>{"manifest.ttl"});

    // A preset's file name taken by something else.
    ASSERT_TRUE (Lv2PresetBundle::write (bundle, {}));
    // Computing the name in advance allows a folder to be put exactly where the preset file would
    // go. The bundle was written empty first, so its manifest is not the reason for the failure.
    const auto taken = bundle.getChildFile (Lv2PresetBundle::fileNamesFor (entries)[0]);
    ASSERT_TRUE (taken.createDirectory().wasOk());
    EXPECT_FALSE (Lv2PresetBundle::write (bundle, entries));
    EXPECT_TRUE (taken.isDirectory());
    // Frees the name again, as the next step writes the same entry and has to succeed.
    ASSERT_TRUE (taken.deleteRecursively());

    // A folder that cannot be written (permissions do not bind root).
    ASSERT_TRUE (Lv2PresetBundle::write (bundle, entries));
    // Root may write in spite of the permissions, so these expectations would not hold for it.
    if (geteuid() != 0)
    {
        ASSERT_TRUE (bundle.setReadOnly (true));
        EXPECT_FALSE (Lv2PresetBundle::write (bundle, {{"Beta", bytes ({3})}}));
        // An empty list needs write access as well, because the stored preset would have to be
        // removed.
        EXPECT_FALSE (Lv2PresetBundle::write (bundle, {}));
        ASSERT_TRUE (bundle.setReadOnly (false));
        EXPECT_EQ (manifestPresets (bundle).size(), 1u) << "a failed write changed the bundle";
    }
}

TEST (Lv2PresetBundleFormat, DefaultFolderIsOnTheUsersLv2Path)
{
    EXPECT_EQ (Lv2PresetBundle::defaultFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                   .getChildFile (".lv2/Larkspur-presets.lv2"));
}
} // namespace

//==============================================================================
// An LV2 host applies a preset by restoring the state it carries: the program's lanes must be
// in it, and programs that differ only in their lanes must not share one.
TEST_F (Lv2PresetBundleTest, APresetCarriesItsProgramsLanesToTheInstanceThatRestoresIt)
{
    // Both the program file and the preset folder are placed under the test's root, so saving
    // stays inside the temporary folder.
    auto options = isolatedOptions();
    options.presetFile = root.getChildFile ("LarkspurPresets.json");
    options.lv2PresetFolder = bundle;
    LarkspurAudioProcessor processor (options);

    // All three programs share the values of seed 3 and differ in their lanes: those of seed 3,
    // none, and those of seed 4. A preset that lost or shared lanes would thus differ from its
    // program.
    auto otherLanes = sampleProgramWithLanes (3, "Same values, other lanes");
    otherLanes.lanes = sampleLanes (4);
    const std::vector<LarkspurProgram> programs{sampleProgramWithLanes (3, "Lanes"),
                                                sampleProgram (3, "Same values, no lanes"),
                                                otherLanes};
    // Nothing below calls write: saving to the library is what has to produce the preset files
    // that are read next.
    for (const auto& program : programs)
        ASSERT_TRUE (processor.getProgramLibrary().save (program).written);

    // Empty states are enough here, since these entries serve only to work out the file names.
    // Their order must match the order of saving, as a counter would depend on it.
    std::vector<Lv2PresetBundle::Entry> named;
    for (const auto& program : programs)
        named.push_back ({program.name, {}});
    const auto fileNames = Lv2PresetBundle::fileNamesFor (named);
    for (size_t i = 0; i < programs.size(); ++i)
    {
        SCOPED_TRACE (programs[i].name);
        const auto read = readPresetFile (bundle.getChildFile (fileNames[i]));
        ASSERT_TRUE (read.valid);

        // A new instance is used for each preset, so what it holds after the restore comes from
        // this chunk and not from the one before.
        LarkspurAudioProcessor restored (isolatedOptions());
        ASSERT_TRUE (restored.restoreState (read.state.getData(), (int)read.state.getSize()));
        EXPECT_EQ (restored.getLanes(), programs[i].lanes);
        // Compares the whole program, so the values are covered together with the lanes.
        EXPECT_EQ (restored.getProgramLibrary().capture (programs[i].name), programs[i]);

        // Without lanes, the state has no lanes' child: the bytes a preset had before lanes.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (read.state.getData(),
                                                                 (int)read.state.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildByName ("lanes") != nullptr, !programs[i].lanes.isDefault());
    }
}
