/*
 * Checks what a processor hands its host as saved state and what it takes back from one: the
 * layout of the bytes, the refusal of malformed chunks, and the values that parameters, MIDI port
 * and editor scale end up with. The usual path is to save a processor or wrap XML text by hand,
 * move the settings away from what the chunk holds, restore it, and read the result from the
 * processor or from the XML of a second save. Without that middle step, a restore that did nothing
 * could pass. Processors are built anew for a test or table row, so one row's edits do not reach
 * the next. The port tests also put a fake device list into the options and read from it which
 * devices were asked for.
 */
#include "FakeMidiDevices.h"
#include "ProgramSamples.h"
#include "TestHost.h"
#include "model/ExactlyEqual.h"
#include "model/StateChunk.h"
#include "model/StateCodec.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::MemoryBlock saveState (LarkspurAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Uses the host's own call, which returns nothing, so a refused chunk goes unnoticed here. Tests
// that need the answer call restoreState instead.
void restore (LarkspurAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int)block.getSize());
}

/** XML text in the host chunk wrapper: magic, length, text, zero byte. */
juce::MemoryBlock wrap (const juce::String& xml, juce::uint32 magic = StateChunk::magicNumber)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int)magic);
    // The length counts UTF-8 bytes, not characters, and leaves out the closing zero, which is
    // written separately below. A name with an accented letter therefore counts more bytes than it
    // has letters.
    out.writeInt ((int)xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Takes raw bytes and an explicit size, so that a test can put invalid UTF-8 into a chunk. Going
// through a juce::String, as wrap does, would not keep such bytes as they are.
juce::MemoryBlock wrapBytes (const char* bytes, size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int)StateChunk::magicNumber);
    out.writeInt ((int)size);
    out.write (bytes, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Counts the children in the live parameter tree, not in a saved chunk, so a duplicate shows up
// even before the next save.
int midiPortChildren (LarkspurAudioProcessor& p)
{
    int n = 0;
    for (const auto& child : p.getParameters().state)
        n += child.hasType ("midiPort") ? 1 : 0;
    return n;
}

/** A table row's name from the text it stores: "-0.5" is Minus0_5, "" is Empty. */
std::string rowName (const juce::String& text)
{
    // GoogleTest wants row names made of letters, digits and underscores, and unique within a
    // suite. The minus is spelled out rather than dropped because the version table holds both
    // "-1" and "1", which would otherwise get the same name. "0.25" becomes 0_25; other
    // punctuation vanishes.
    juce::String name;
    for (const auto c : text)
        name << (c == '-'   ? juce::String ("Minus")
                 : c == '.' ? juce::String ("_")
                 : c == ' ' ? juce::String ("Space")
                            : (juce::CharacterFunctions::isLetterOrDigit (c)
                                   ? juce::String::charToString (c)
                                   : juce::String()));
    return name.isEmpty() ? "Empty" : name.toStdString();
}

juce::String xmlOf (const juce::MemoryBlock& chunk)
{
    // Skips the 8 bytes of magic and length, and leaves out 9 in total because the closing zero is
    // not text either. The chunk must hold at least 9 bytes: a shorter one would give a negative
    // length.
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8,
                                   (int)chunk.getSize() - 9);
}
} // namespace

//==============================================================================
// The program number travels with the state: a host sets the number it saved after restoring
// the state, and must find it current already (the ProgramRestore tests).
TEST (HostState, RestoreBringsBackTheSavedParametersAndProgramNumberButNotThePrograms)
{
    LarkspurAudioProcessor p (isolatedOptions());
    p.getProgramLibrary().add (sampleProgram (1, "One"));
    p.getProgramLibrary().add (sampleProgram (2, "Two"));
    // The program is chosen before the parameters are edited, so the saved state holds a program
    // number together with values set on top of it. The restore has to bring back both.
    p.setCurrentProgram (2);
    setPlain (p, "Vel0", 33.0f);
    setPlain (p, "block431", 2.0f);
    setPlain (p, "channon", 1.0f);
    const auto saved = saveState (p);
    const auto values = parameterValues (p);

    p.setCurrentProgram (1);
    setPlain (p, "Vel0", 120.0f);
    setPlain (p, "channon", 0.0f);
    restore (p, saved);

    EXPECT_EQ (parameterValues (p), values);
    EXPECT_EQ (plain (p, "Vel0"), 33.0f);
    EXPECT_EQ (p.getCurrentProgram(), 2);
    // The library still holds the two programs added at the start: the restore neither removed nor
    // duplicated any.
    EXPECT_EQ (p.getProgramLibrary().all().size(), 2u);
}

// A host may set a switch to any value between 0 and 1; a restore puts every parameter back to
// exactly what the state holds, switches included, so the host's lanes show the restored value.
TEST (HostState, RestoreBringsEveryParameterBackToExactlyTheSavedValue)
{
    LarkspurAudioProcessor p (isolatedOptions());
    const auto saved = saveState (p);
    // Reads the raw 0 to 1 values rather than the plain ones. A switch left at 0.18748 is off just
    // like one at 0, so only the raw value shows whether the restore really moved it back.
    auto normalised = [&p]
    {
        std::vector<float> values;
        for (auto* param : p.getParameters().processor.getParameters())
            values.push_back (param->getValue());
        return values;
    };
    const auto before = normalised();

    for (auto* param : p.getParameters().processor.getParameters())
        param->setValueNotifyingHost (0.18748f); // off for a switch, but not 0
    restore (p, saved);
    EXPECT_EQ (normalised(), before);
}

// The editor's size and whether a program was applied travel with the state as it is restored.
TEST (HostState, TheEditorScaleIsRestoredAndAProgramNoLongerApplies)
{
    LarkspurAudioProcessor p (isolatedOptions());
    const auto atFullSize = saveState (p);
    p.setEditorScale (1.5f);
    const auto atOneAndAHalf = saveState (p);
    // The scale is written only when it differs from 100 %, which makes the first chunk the
    // shorter one. It is thus also the chunk without the attribute that is restored further down.
    EXPECT_EQ (atFullSize.getSize() < atOneAndAHalf.getSize(), true);

    p.getProgramLibrary().add (p.getProgramLibrary().capture ("one"));
    p.setCurrentProgram (1);
    // Makes sure the flag was set to begin with; otherwise finding it cleared after the restore
    // would prove nothing.
    EXPECT_TRUE (p.getProgramLibrary().hasAppliedProgram());

    LarkspurAudioProcessor other (isolatedOptions());
    restore (other, atOneAndAHalf);
    EXPECT_EQ (other.getEditorScale(), 1.5f);
    // The instance is still at 1.5 here, so the missing attribute has to reset the scale and not
    // merely leave it alone.
    restore (p, atFullSize);
    EXPECT_EQ (p.getEditorScale(), 1.0f) << "a state without the attribute is at 100 %";
    EXPECT_FALSE (p.getProgramLibrary().hasAppliedProgram());
    EXPECT_FALSE (xmlOf (saveState (p)).contains ("editorScale"));
}

TEST (HostState, ChunkHasTheWrapperLayoutAndOneLineOfXml)
{
    LarkspurAudioProcessor p (isolatedOptions());
    const auto chunk = saveState (p);
    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());

    ASSERT_GT (chunk.getSize(), 9u);
    // The magic number is stored with its lowest byte first: these four bytes read as 0x21324356.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The stored length covers the text alone: 4 bytes of magic, 4 of length and the final zero
    // make up the 9 that are taken off.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    const auto xml = xmlOf (chunk);
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
        << xml.substring (0, 60);
    EXPECT_FALSE (xml.containsChar ('\n'));
    EXPECT_TRUE (xml.contains ("<midiSeq"));
    // Nothing was set on this processor, so the entry shows that parameters still at their initial
    // values are written out too.
    EXPECT_TRUE (xml.contains ("id=\"velGridButton431\""));
}

TEST (HostState, OwnStateRestoresToTheSameBytes)
{
    struct Case
    {
        const char* what;
        std::function<void (LarkspurAudioProcessor&)> prepare;
    };
    // The port name holds a quote, an ampersand, angle brackets and a two-byte letter, which must
    // be escaped on saving and come back unchanged for the bytes to match. The last case saves a
    // program number along with the values.
    const Case cases[] = {
        {"fresh", [] (LarkspurAudioProcessor&) {}},
        {"edited",
         [] (LarkspurAudioProcessor& p)
         {
             setPlain (p, "Octave2", -2.0f);
             setPlain (p, "Speed4", 3.0f);
             setPlain (p, "inBuiltSynth", 1.0f);
             setPlain (p, "Shuffle", -75.0f);
         }},
        {"port chosen",
         [] (LarkspurAudioProcessor& p) { p.chooseMidiPort ("Port <\"&'> \xc3\xa9"); }},
        {"program applied",
         [] (LarkspurAudioProcessor& p)
         {
             p.getProgramLibrary().add (sampleProgram (5, "Five"));
             p.setCurrentProgram (1);
         }},
    };

    for (const auto& c : cases)
    {
        LarkspurAudioProcessor original (isolatedOptions());
        c.prepare (original);
        const auto first = saveState (original);

        // Restored into the same instance and into a new one.
        restore (original, first);
        EXPECT_EQ (saveState (original), first) << c.what;

        // A new instance of the same user has the same programs.
        LarkspurAudioProcessor other (isolatedOptions());
        // The state carries the program's number but not the program itself, so the new instance
        // needs the same library before that number can mean the same thing.
        for (const auto& program : original.getProgramLibrary().all())
            other.getProgramLibrary().add (program);
        restore (other, first);
        EXPECT_EQ (saveState (other), first) << c.what;
        EXPECT_EQ (parameterValues (other), parameterValues (original)) << c.what;
        EXPECT_EQ (other.getMidiPortName(), original.getMidiPortName()) << c.what;
    }
}

TEST (HostState, RejectedChunksChangeNoParameter)
{
    // The root counts as a level of its own, so this text is nested one level deeper than the
    // limit. The test of accepted nesting uses one <a> fewer and lands exactly on it.
    const juce::String deep =
        "<midiSeq>" + juce::String::repeatedString ("<a>", StateChunk::maxNestingDepth) +
        juce::String::repeatedString ("</a>", StateChunk::maxNestingDepth) + "</midiSeq>";
    juce::MemoryBlock tooLarge = wrap ("<midiSeq><PARAM id=\"Vel0\" value=\"1\"/></midiSeq>");
    // One byte over the limit. The added bytes are zeros and the text in front is left intact, so
    // it is the size of the whole chunk that must lead to the refusal.
    tooLarge.setSize ((size_t)StateChunk::maxBytes + 1, true);

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
    };
    // Several of these chunks carry a well-formed Vel0 entry of 1. If one were read in spite of
    // its fault, Vel0 would move from 77 to 1, and the comparison of values would show it.
    const Case cases[] = {
        {"empty", {}},
        {"eight bytes", juce::MemoryBlock (wrap ("<midiSeq/>").getData(), 8)},
        {"other magic", wrap ("<midiSeq><PARAM id=\"Vel0\" value=\"1\"/></midiSeq>", 0x12345678)},
        {"zero length",
         []
         {
             auto b = wrap ("<midiSeq><PARAM id=\"Vel0\" value=\"1\"/></midiSeq>");
             // Overwrites bytes 4 to 7, the length field, and leaves magic and text as they were.
             std::fill_n (static_cast<char*> (b.getData()) + 4, 4, 0);
             return b;
         }()},
        {"not XML", wrap ("this is not xml at all")},
        {"another plug-in", wrap ("<otherPlugin><PARAM id=\"Vel0\" value=\"1\"/></otherPlugin>")},
        {"nested too deep", wrap (deep)},
        {"very deep", wrap (juce::String::repeatedString ("<midiSeq>", 100000))},
        {"document type", wrap ("<!DOCTYPE midiSeq [<!ENTITY e \"<PARAM id='Vel0' "
                                "value='1'/>\">]><midiSeq>&e;</midiSeq>")},
        {"too large", tooLarge},
        {"processing instruction in content",
         wrap ("<midiSeq><PARAM id=\"Vel0\" value=\"1\"/><?a?>b</midiSeq>")},
        {"unknown entity", wrap ("<midiSeq><PARAM id=\"Vel0\" value=\"&e;\"/></midiSeq>")},
        {"reference to a surrogate",
         wrap ("<midiSeq><PARAM id=\"Vel0\" value=\"1\" x=\"&#xD800;\"/></midiSeq>")},
    };

    for (const auto& c : cases)
    {
        LarkspurAudioProcessor p (isolatedOptions());
        setPlain (p, "Vel0", 77.0f);
        const auto before = parameterValues (p);

        // Through the host's call, then through the one that reports the refusal.
        p.setStateInformation (c.chunk.getData(), (int)c.chunk.getSize());
        EXPECT_EQ (parameterValues (p), before) << c.what;
        EXPECT_FALSE (p.restoreState (c.chunk.getData(), (int)c.chunk.getSize())) << c.what;
        EXPECT_EQ (parameterValues (p), before) << c.what;
        EXPECT_EQ (p.getMidiPortName(), "Press To Select Midi Port") << c.what;
        // The port child that a new processor has must survive a refusal, neither lost nor
        // doubled.
        EXPECT_EQ (midiPortChildren (p), 1) << c.what;
        // The codec must refuse the same chunks as the processor, so that the two ways of reading
        // a state agree on what is valid.
        EXPECT_FALSE (StateCodec::decode (c.chunk.getData(), (int)c.chunk.getSize()).has_value())
            << c.what;
    }

    // A null pointer with a size above zero: the size alone must not lead to a read.
    LarkspurAudioProcessor p (isolatedOptions());
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (midiPortChildren (p), 1);
}

TEST (HostState, TheRootNameIsComparedWithoutLetterCase)
{
    for (const char* root : {"midiSeq", "MIDISEQ", "midiseq", "MidiSeq"})
    {
        LarkspurAudioProcessor p (isolatedOptions());
        const juce::String xml =
            juce::String ("<") + root + "><PARAM id=\"Vel1\" value=\"12\"/></" + root + ">";
        // The checks all follow the second restore. This first one puts the instance in the
        // position of having restored a state before, as when a host loads one project after
        // another.
        restore (p, wrap (xml));

        setPlain (p, "Vel0", 33.0f);
        setPlain (p, "block27", 2.0f);
        setPlain (p, "Speed3", 4.0f);
        restore (p, wrap (xml));

        EXPECT_EQ (plain (p, "Vel1"), 12.0f) << root;
        // Set away from their defaults first: a parameter without an entry takes its default,
        // not the value the instance held before.
        EXPECT_EQ (plain (p, "Vel0"), 90.0f) << root;
        EXPECT_EQ (plain (p, "block27"), 0.0f) << root;
        EXPECT_EQ (plain (p, "Speed3"), 13.0f) << root;
        // Whatever spelling came in, the next save uses the plug-in's own spelling of the root and
        // adds the current version, which the incoming text lacked.
        EXPECT_TRUE (xmlOf (saveState (p)).contains ("<midiSeq stateVersion=\"2\">")) << root;
    }
}

TEST (HostState, NestingUpToTheLimitAndQuotedMarkupAreAccepted)
{
    LarkspurAudioProcessor p (isolatedOptions());
    // One less than the limit, because the <midiSeq> around these elements uses up a level. The
    // total is exactly the deepest nesting that is accepted.
    const int inner = StateChunk::maxNestingDepth - 1;
    restore (p, wrap ("<midiSeq><PARAM id=\"Vel2\" value=\"5\"/>" +
                      juce::String::repeatedString ("<a>", inner) +
                      juce::String::repeatedString ("</a>", inner) + "</midiSeq>"));
    EXPECT_EQ (plain (p, "Vel2"), 5.0f);

    // Tags inside a comment or a quoted value are text, so they must neither count as nesting nor
    // upset the reading. The character references are valid ones, unlike the surrogate among the
    // rejected chunks.
    restore (p, wrap ("<midiSeq><!-- <a><a> --><PARAM id=\"Vel2\" value=\"6\" note=\"<b><b> &amp; "
                      "&#10;&#x1F3B9;\"/></midiSeq>"));
    EXPECT_EQ (plain (p, "Vel2"), 6.0f);
}

TEST (HostState, MalformedUtf8InTheChunkIsReplaced)
{
    LarkspurAudioProcessor p (isolatedOptions());
    // Neither 0xff nor the lone 0xf0 is valid UTF-8. The last 0xf0 announces a four-byte character
    // where the text ends, so a reader that trusted it would run past the end.
    const char xml[] = "<midiSeq><midiPort nameOfMidiPort=\"Port\xff\xf0\"/><PARAM id=\"Vel3\" "
                       "value=\"9\"/></midiSeq>\xf0";
    // The size leaves out the zero that ends the literal, since wrapBytes adds its own.
    restore (p, wrapBytes (xml, sizeof (xml) - 1));

    EXPECT_EQ (plain (p, "Vel3"), 9.0f);
    // Each of the two bad bytes in the name becomes one replacement character, written here as the
    // three bytes EF BF BD.
    EXPECT_EQ (p.getMidiPortName(), juce::String::fromUTF8 ("Port\xef\xbf\xbd\xef\xbf\xbd"));
}

TEST (HostState, TheMidiPortChildIsCreatedOnce)
{
    LarkspurAudioProcessor p (isolatedOptions());
    const auto withoutPort = wrap ("<midiSeq><PARAM id=\"Vel4\" value=\"44\"/></midiSeq>");

    // Repeated because a child added on each restore would only show as a growing count from the
    // second round on.
    for (int i = 0; i < 3; ++i)
    {
        restore (p, withoutPort);
        EXPECT_EQ (midiPortChildren (p), 1);
        EXPECT_EQ (p.getMidiPortName(), "Press To Select Midi Port")
            << "a state without a port keeps the button's prompt";
    }

    const auto xml = xmlOf (saveState (p));
    // Equal first and last positions rule out a second entry, but they are also equal, both -1,
    // when there is none. The line after this one excludes that.
    EXPECT_EQ (xml.indexOf ("<midiPort"), xml.lastIndexOf ("<midiPort")) << xml;
    EXPECT_TRUE (xml.contains ("<midiPort"));
}

//==============================================================================
namespace
{
// Two devices share a name and differ only in identifier, one name is in lower case, and "Broken"
// is listed but fails to open.
std::shared_ptr<FakeMidiDevices> deviceList()
{
    auto devices = std::make_shared<FakeMidiDevices>();
    devices->devices = {
        {"Synth A", "a1"}, {"Synth A", "a2"}, {"synth b", "b"}, {"Broken", "x", false}};
    return devices;
}

// Chooses the port on a throwaway processor with its own options. The requests recorded in the
// caller's device list then come from the restore alone.
juce::MemoryBlock stateWithPort (const juce::String& name)
{
    LarkspurAudioProcessor p (isolatedOptions());
    p.chooseMidiPort (name);
    return saveState (p);
}
} // namespace

TEST (HostState, TheSavedPortIsReopenedOnlyByItsExactName)
{
    // Requests and result are kept apart because an attempt can fail: "Broken" is asked for once
    // by its identifier "x" and still leaves no port open.
    struct Case
    {
        const char* name;
        std::vector<juce::String> openRequests;
        const char* openPort; // nullptr: no port open afterwards
    };
    const Case cases[] = {
        {"Synth A", {"a1"}, "a1"}, // the first of two devices with that name
        {"SYNTH A", {}, nullptr},   {"Synth B", {}, nullptr}, {"synth b", {"b"}, "b"},
        {"Broken", {"x"}, nullptr}, {"Missing", {}, nullptr}, {"", {}, nullptr},
    };

    for (const auto& c : cases)
    {
        const auto devices = deviceList();
        auto options = isolatedOptions();
        options.midiDevices = devices;
        LarkspurAudioProcessor p (options);

        restore (p, stateWithPort (c.name));

        // The saved name is shown even where no port could be opened, as with "Broken" and
        // "Missing".
        EXPECT_EQ (p.getMidiPortName(), *c.name != 0 ? c.name : "Press To Select Midi Port");
        // A name that differs only in case must not lead to an attempt at all: "SYNTH A" expects
        // no request, not a failed one.
        EXPECT_EQ (devices->openRequests, c.openRequests) << c.name;
        EXPECT_EQ (p.getMidiProcessor().hasOpenOutput(), c.openPort != nullptr) << c.name;
        if (c.openPort != nullptr)
        {
            EXPECT_NE (devices->live (c.openPort), nullptr) << c.name;
        }
    }
}

TEST (HostState, AStateWithoutAPortLeavesAnOpenPortOpen)
{
    const auto devices = deviceList();
    auto options = isolatedOptions();
    options.midiDevices = devices;
    LarkspurAudioProcessor p (options);
    p.chooseMidiPort ("Synth A");
    ASSERT_NE (devices->live ("a1"), nullptr);

    restore (p, wrap ("<midiSeq><PARAM id=\"Vel4\" value=\"44\"/></midiSeq>"));
    EXPECT_EQ (p.getMidiPortName(), "Synth A") << "the port still open is still shown";
    EXPECT_NE (devices->live ("a1"), nullptr);
    // Still the single request from choosing the port, so it was left open and not closed and
    // opened again.
    EXPECT_EQ (devices->openRequests.size(), 1u);

    // A refused chunk must leave the open port alone as well.
    restore (p, wrap ("garbage"));
    EXPECT_NE (devices->live ("a1"), nullptr);
}

TEST (HostState, TheStateCarriesItsFormatVersionAndEveryVersionIsRead)
{
    LarkspurAudioProcessor saved (isolatedOptions());
    setPlain (saved, "Octave2", -2.0f);
    const auto chunk = saveState (saved);
    const auto xml = xmlOf (chunk);
    EXPECT_TRUE (xml.contains ("stateVersion=\"2\"")) << xml.substring (0, 120);

    // The same settings without a version (as 2.3.0 wrote them) and from a later version that
    // this one does not know: both read as far as they are understood.
    for (const auto& version : {juce::String ("stateVersion=\"2\" "), juce::String(),
                                juce::String ("stateVersion=\"7\" ")})
    {
        // Takes the version out whether or not another attribute follows it. The space after the
        // root's name stays either way, and the next replacement needs it to find the place for
        // the other version.
        auto text = xml.replace ("stateVersion=\"2\" ", {}).replace ("stateVersion=\"2\"", {});
        text = text.replace ("<midiSeq ", "<midiSeq " + version);
        LarkspurAudioProcessor restored (isolatedOptions());
        restore (restored, wrap (text));
        EXPECT_EQ (parameterValues (restored), parameterValues (saved)) << version;
        // The version is the chunk's, not a setting: saved again, it appears once.
        EXPECT_EQ (xmlOf (saveState (restored)).indexOf ("stateVersion"),
                   xmlOf (saveState (restored)).lastIndexOf ("stateVersion"));
    }
}

namespace
{
/** The value a saved state holds for one parameter, as text. */
juce::String savedValueOf (const juce::MemoryBlock& chunk, const juce::String& id)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int)chunk.getSize());
    if (xml == nullptr)
        return "(no state)";
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getStringAttribute ("value");
    // Both bracketed answers contain letters, so a caller that expects only digits, dot and minus
    // fails and prints the reason. If an id occurs twice, the first entry is returned.
    return "(absent)";
}

// One text goes to three parameters with different ranges, so a row shows rounding and limits side
// by side. "3.0" gives 3 for Vel0, 2 for Octave2 at its upper end, and 1 for the switch.
struct StoredValueCase
{
    const char* text;
    float vel0;    // Vel0: 0..127, default 90
    float octave2; // Octave2: -2..2, default 0
    float latch;   // a switch: 0..1, default 0
};

class StoredValues : public ::testing::TestWithParam<StoredValueCase>
{
};
} // namespace

// A state holds numbers: a value that is none takes the parameter's default, one outside the
// range its nearest end, and what the next save writes is that number, not the text that came.
TEST_P (StoredValues, AreNumbersWithinTheParametersRange)
{
    const auto& c = GetParam();
    const juce::String text (c.text);
    LarkspurAudioProcessor p (isolatedOptions());
    // All three start away from their defaults, so a default found afterwards was put there by the
    // restore.
    setPlain (p, "Vel0", 33.0f);
    setPlain (p, "Octave2", 1.0f);
    setPlain (p, "latch", 1.0f);

    const auto chunk =
        wrap ("<midiSeq><PARAM id=\"Vel0\" value=\"" + text + "\"/><PARAM id=\"Octave2\" value=\"" +
              text + "\"/><PARAM id=\"latch\" value=\"" + text + "\"/></midiSeq>");
    ASSERT_TRUE (p.restoreState (chunk.getData(), (int)chunk.getSize())) << text;
    EXPECT_EQ (plain (p, "Vel0"), c.vel0) << text;
    EXPECT_EQ (plain (p, "Octave2"), c.octave2) << text;
    EXPECT_EQ (plain (p, "latch"), c.latch) << text;

    const auto saved = saveState (p);
    for (const auto& [id, expected] : {std::pair ("Vel0", c.vel0), std::pair ("Octave2", c.octave2),
                                       std::pair ("latch", c.latch)})
    {
        const auto written = savedValueOf (saved, id);
        // Checked before the number is read, since reading a float accepts leading digits: "12abc"
        // saved as it came would read as 12, and its letters would go unmentioned.
        EXPECT_TRUE (written.containsOnly ("0123456789.-") && written.isNotEmpty())
            << id << " saved as \"" << written << "\" from \"" << text << "\"";
        EXPECT_EQ (written.getFloatValue(), expected) << id << " from \"" << text << "\"";
    }
}

// Infinity counts as no number, so "inf" gives Vel0 its default 90 and not the upper end 127, and
// "12abc" gives 90 and not 12. "0.25" is a number and rounds to 0 for all three.
INSTANTIATE_TEST_SUITE_P (
    Table, StoredValues,
    ::testing::Values (
        StoredValueCase{"1", 1.0f, 1.0f, 1.0f}, StoredValueCase{"3.0", 3.0f, 2.0f, 1.0f},
        StoredValueCase{"0.25", 0.0f, 0.0f, 0.0f}, StoredValueCase{"-7", 0.0f, -2.0f, 0.0f},
        StoredValueCase{"1000", 127.0f, 2.0f, 1.0f}, StoredValueCase{"nan", 90.0f, 0.0f, 0.0f},
        StoredValueCase{"NaN", 90.0f, 0.0f, 0.0f}, StoredValueCase{"inf", 90.0f, 0.0f, 0.0f},
        StoredValueCase{"-inf", 90.0f, 0.0f, 0.0f}, StoredValueCase{"abc", 90.0f, 0.0f, 0.0f},
        StoredValueCase{"12abc", 90.0f, 0.0f, 0.0f}, StoredValueCase{"", 90.0f, 0.0f, 0.0f}),
    [] (const auto& row) { return rowName (row.param.text); });

namespace
{
struct EditorScaleCase
{
    const char* text;
    float restored;
};

class RestoredEditorScale : public ::testing::TestWithParam<EditorScaleCase>
{
};
} // namespace

// No editor was ever at a scale outside its range or at a NaN: such a state is at 100 %, and
// the next save says nothing about the scale, as a state at 100 % always has.
TEST_P (RestoredEditorScale, OutsideItsRangeOrNoNumberIsTheDefault)
{
    const auto& c = GetParam();
    LarkspurAudioProcessor p (isolatedOptions());
    // Starts away from 100 %, so a row that expects 1.0 needs an actual reset.
    p.setEditorScale (1.25f);
    restore (p, wrap ("<midiSeq editorScale=\"" + juce::String (c.text) +
                      "\"><PARAM id=\"Vel0\" value=\"12\"/></midiSeq>"));
    EXPECT_EQ (plain (p, "Vel0"), 12.0f) << c.text;
    EXPECT_EQ (p.getEditorScale(), c.restored) << c.text;

    const auto saved = saveState (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (xml, nullptr);
    if (Larkspur::exactlyEqual (c.restored, 1.0f))
        EXPECT_FALSE (xml->hasAttribute ("editorScale")) << c.text;
    else
        EXPECT_EQ (xml->getStringAttribute ("editorScale").getFloatValue(), c.restored) << c.text;
}

// Unlike a request through setEditorScale, a stored scale outside the range is not moved to the
// nearest end: "3.0" restores as 1.0, not 2.0. The end itself, "2", is still accepted.
INSTANTIATE_TEST_SUITE_P (
    Table, RestoredEditorScale,
    ::testing::Values (EditorScaleCase{"1.5", 1.5f}, EditorScaleCase{"2", 2.0f},
                       EditorScaleCase{"3.0", 1.0f}, EditorScaleCase{"0.25", 1.0f},
                       EditorScaleCase{"nan", 1.0f}, EditorScaleCase{"NaN", 1.0f},
                       EditorScaleCase{"inf", 1.0f}, EditorScaleCase{"abc", 1.0f},
                       EditorScaleCase{"", 1.0f}),
    [] (const auto& row) { return rowName (row.param.text); });

// The editor's own size requests are kept within the range too, and a NaN never sticks.
TEST (HostState, TheEditorScaleIsKeptWithinItsRange)
{
    // A finite request goes to the nearest end of the range, so 3 becomes 2 and 0.25 becomes 1.
    // NaN and infinity have no nearest end here and give 1.
    const std::pair<float, float> cases[] = {{3.0f, 2.0f},
                                             {0.25f, 1.0f},
                                             {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                                             {std::numeric_limits<float>::infinity(), 1.0f},
                                             {1.75f, 1.75f}};
    for (const auto& [asked, kept] : cases)
    {
        LarkspurAudioProcessor p (isolatedOptions());
        // Set first so that an ignored request, which would leave 1.5, can be told from one that
        // was limited or reset.
        p.setEditorScale (1.5f);
        p.setEditorScale (asked);
        EXPECT_EQ (p.getEditorScale(), kept) << asked;

        // The scale must also survive a save and a restore: a kept value the reader considered out
        // of range would come back as 1.
        LarkspurAudioProcessor reopened (isolatedOptions());
        restore (reopened, saveState (p));
        EXPECT_EQ (reopened.getEditorScale(), kept) << asked;
    }
}

// The project reopens at the size the user chose last, not at the one of an earlier restore.
TEST (HostState, AChangedEditorScaleIsWhatTheNextSaveKeeps)
{
    // The two values take different paths on saving: 1.75 has to replace the restored attribute,
    // while 1.0 has to make it disappear. A leftover 1.5 would return on reopening.
    for (const float changedTo : {1.0f, 1.75f})
    {
        LarkspurAudioProcessor p (isolatedOptions());
        p.setEditorScale (1.5f);
        const auto atOneAndAHalf = saveState (p);

        LarkspurAudioProcessor project (isolatedOptions());
        restore (project, atOneAndAHalf);
        ASSERT_EQ (project.getEditorScale(), 1.5f);
        project.setEditorScale (changedTo);
        const auto resaved = saveState (project);

        LarkspurAudioProcessor reopened (isolatedOptions());
        restore (reopened, resaved);
        EXPECT_EQ (reopened.getEditorScale(), changedTo);
        EXPECT_LE (xmlOf (resaved).indexOf ("editorScale"),
                   xmlOf (resaved).lastIndexOf ("editorScale"));
    }
}

// A state without some parameters (an older or a hand-made one) means their defaults, whatever
// this instance held before: the framework's own restore leaves them as they were.
TEST (HostState, AParameterTheStateLacksTakesItsDefault)
{
    LarkspurAudioProcessor p (isolatedOptions());
    const auto full = saveState (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (full.getData(), (int)full.getSize());
    ASSERT_NE (xml, nullptr);
    const std::pair<const char*, float> lacking[] = {{"Vel0", 90.0f},
                                                     {"Octave3", 0.0f},
                                                     {"latch", 0.0f},
                                                     {"GridNum4", 16.0f},
                                                     {"Speed1", 13.0f}};
    // Removes the entries from a complete state, so the rest of the chunk stays as the plug-in
    // writes it. The flag makes the parent delete the element along with unlinking it.
    for (const auto& [id, unused] : lacking)
        if (auto* child = xml->getChildByAttribute ("id", id))
            xml->removeChildElement (child, true);
    juce::MemoryBlock partial;
    // Puts the edited XML back into the same binary wrapper that a host's chunk has.
    juce::AudioProcessor::copyXmlToBinary (*xml, partial);

    setPlain (p, "Vel0", 33.0f);
    setPlain (p, "Octave3", -2.0f);
    setPlain (p, "latch", 1.0f);
    setPlain (p, "GridNum4", 5.0f);
    setPlain (p, "Speed1", 2.0f);
    setPlain (p, "Vel1", 44.0f); // present in the state: back to its saved value
    ASSERT_TRUE (p.restoreState (partial.getData(), (int)partial.getSize()));
    for (const auto& [id, defaultValue] : lacking)
        EXPECT_EQ (plain (p, id), defaultValue) << id;
    EXPECT_EQ (plain (p, "Vel1"), 90.0f);
}

namespace
{
class OddStateVersions : public ::testing::TestWithParam<const char*>
{
};
} // namespace

// A version that is no whole number above 0 came from an edit outside Larkspur: the state is
// read as the oldest layout, which every version shares, instead of being refused (inside a
// host, without a word to the user).
TEST_P (OddStateVersions, AreReadAsTheOldestLayout)
{
    LarkspurAudioProcessor saved (isolatedOptions());
    setPlain (saved, "Octave2", -2.0f);
    setPlain (saved, "block13", 2.0f);
    const auto text =
        xmlOf (saveState (saved))
            .replace ("stateVersion=\"2\"", "stateVersion=\"" + juce::String (GetParam()) + "\"");
    // If the replacement had found nothing to replace, the row would quietly test version 2
    // instead of its own.
    ASSERT_TRUE (text.contains ("stateVersion=\"" + juce::String (GetParam()) + "\""));

    LarkspurAudioProcessor restored (isolatedOptions());
    const auto chunk = wrap (text);
    EXPECT_TRUE (restored.restoreState (chunk.getData(), (int)chunk.getSize())) << GetParam();
    EXPECT_EQ (parameterValues (restored), parameterValues (saved)) << GetParam();
    const auto resaved = xmlOf (saveState (restored));
    // The odd version is not carried along: the next save writes the current one, and the check
    // below makes sure it appears once.
    EXPECT_TRUE (resaved.contains ("stateVersion=\"2\"")) << GetParam();
    EXPECT_EQ (resaved.indexOf ("stateVersion"), resaved.lastIndexOf ("stateVersion"));
}

// The whole numbers 1, 2 and 3 run alongside the odd texts and must give the same result. The last
// value does not fit into a 32-bit integer, so a reader must cope with the overflow too.
INSTANTIATE_TEST_SUITE_P (Table, OddStateVersions,
                          ::testing::Values ("abc", "0", "-1", "", " ", "1.5", "2x", "1", "2", "3",
                                             "99999999999"),
                          [] (const auto& row) { return rowName (row.param); });
