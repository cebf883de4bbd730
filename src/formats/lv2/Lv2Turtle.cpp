/*
 * Builds the text of the bundle's three Turtle files and returns each as a string, leaving it to
 * the caller to store them. The manifest names the plug-in and its UI and points with rdfs:seeAlso
 * to dsp.ttl and ui.ttl, whose contents dsp() and ui() make. The three functions keep no state
 * between calls and can run in any order, but their results join up only through the URIs they
 * repeat, so all three need the same BundleFacts. Inside dsp() the order does matter: several
 * helpers append fragments of one long statement, and each relies on the punctuation left by the
 * one before.
 */
#include "formats/lv2/Lv2Turtle.h"

#include "engine/SharedTables.h"
#include "model/ParameterSchema.h"

namespace Lv2Turtle
{
namespace
{
// The wrapper's port order: audio inputs (none), audio outputs, then its fixed ports.
constexpr int numAudioOutputs = 2; // one stereo output bus, "Output"
// Each index is one more than the last, which gives events in 2, events out 3, latency 4, free
// wheeling 5 and enabled 6. A host connects ports by these numbers, so they must equal the
// binary's own order; a port added in the middle shifts all that follow it.
constexpr int eventInputIndex = numAudioOutputs;
constexpr int eventOutputIndex = eventInputIndex + 1;
constexpr int latencyIndex = eventOutputIndex + 1;
constexpr int freeWheelingIndex = latencyIndex + 1;
constexpr int enabledIndex = freeWheelingIndex + 1;

// The wrapper sizes its event ports for one patch:Set per parameter (72 bytes) and room for
// the sequence header and MIDI.
constexpr int atomPortMinimumSize = Larkspur::numParameters * 72 + 8192;

// Makes a Turtle string literal, quotation marks included. The backslashes are doubled first: done
// last, that step would also double the ones just put before quotes and line breaks. For example,
// the text a"b comes out as "a\"b".
juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
}

// The manifest declares the UI under this URI, dsp() refers to it and ui() describes it. It is
// built in one place because a difference in any of them would leave the plug-in pointing at a UI
// that nothing describes.
juce::String uiUri (const BundleFacts& facts)
{
    return facts.pluginUri + ":UI";
}

// The binary is written between angle brackets as a URI relative to the bundle, where a raw space
// is not allowed: "My Synth.so" becomes My%20Synth.so. The false asks for the escaping of a path,
// not of a query parameter.
juce::String escapedBinary (const BundleFacts& facts)
{
    return juce::URL::addEscapeChars (facts.binary, false);
}

/** A switch shows the framework's bool texts; a note length the unit names. */
juce::StringArray displayTexts (const Larkspur::ParameterStem& row)
{
    // The order of the texts is their meaning: writeParameter gives text i the value minimum + i.
    // An empty list makes it leave out the enumeration altogether, and a kind without a case of
    // its own ends up there too.
    switch (row.kind)
    {
    case Larkspur::Kind::toggle:
        return {"Off", "On"};
    case Larkspur::Kind::unit:
        return myNotetUnitSA;
    case Larkspur::Kind::choice:
        return Larkspur::choiceTexts (row);
    case Larkspur::Kind::integer:
    default:
        // The framework's integer parameters are not discrete to hosts: no scale points.
        return {};
    }
}

// Writes one complete statement about a parameter, from its URI to the closing full stop, so it
// can only be called between other statements. The identifier goes into plug:<id> unescaped and
// therefore has to be a valid Turtle local name, while the display name may hold any text because
// it passes through quoted().
void writeParameter (juce::MemoryOutputStream& os, const Larkspur::ParameterRef& p)
{
    const auto id = p.id();
    // The last line, lv2:maximum, is left without a semicolon on purpose. Either the scale points
    // follow and begin with one, or the full stop at the end of the function closes the statement
    // directly.
    os << "plug:" << id << "\n"
       << "\ta lv2:Parameter ;\n"
       << "\trdfs:label " << quoted (p.displayName()) << " ;\n"
       << "\trdfs:range atom:Float ;\n"
       << "\tlv2:default " << p.defaultValue() << " ;\n"
       << "\tlv2:minimum " << p.row.minimum << " ;\n"
       << "\tlv2:maximum " << p.row.maximum;

    const auto texts = displayTexts (p.row);
    if (!texts.isEmpty())
    {
        // One text for each whole value of the range, both ends included: a switch from 0 to 1
        // needs 1 - 0 + 1 = 2 texts. Only debug builds check this; elsewhere a wrong count would
        // label values outside the range or leave some without a label.
        jassert (texts.size() == p.row.maximum - p.row.minimum + 1);
        os << " ;\n\tlv2:portProperty lv2:enumeration"
           << (p.row.kind == Larkspur::Kind::toggle ? " , lv2:toggled" : "") << " ;\n"
           << "\tlv2:scalePoint ";
        // In the parameter's plain range, the values hosts and the plug-in exchange (the
        // framework itself writes them normalised, which hosts take as plain values).
        for (int i = 0; i < texts.size(); ++i)
            os << (i != 0 ? " , " : "") << "[\n"
               << "\t\trdfs:label " << quoted (texts[i]) << " ;\n"
               << "\t\trdf:value " << (p.row.minimum + i) << " ;\n"
               << "\t]";
    }
    os << " .\n\n";
}

// Appends one predicate of the plug-in's own statement, with every parameter as an object, and
// ends in a semicolon so that more can follow. It needs at least one parameter, as a predicate
// without an object is not valid Turtle.
void writeParameterList (juce::MemoryOutputStream& os, const char* predicate)
{
    os << "\tpatch:" << predicate;
    bool first = true;
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& p)
        {
            // The comma goes in front of each entry but the first, since the callback cannot tell
            // which parameter is the last.
            os << (first ? "" : " ,") << "\n\t\tplug:" << p.id();
            first = false;
        });
    os << " ;\n";
}

// Fills in a port node that the caller has already opened, then closes it and opens the next one.
// So it cannot be the last port written. Index counts from 0 but symbol and name from 1: channel 0
// is audio_out_1.
void writeAudioOutput (juce::MemoryOutputStream& os, int channel, const char* designation)
{
    os << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
       << "\t\tlv2:index " << channel << " ;\n"
       << "\t\tlv2:symbol \"audio_out_" << (channel + 1) << "\" ;\n"
       << "\t\tlv2:name \"Audio Out " << (channel + 1) << "\" ;\n"
       << "\t\tpg:group plug:output_group_1 ;\n"
       << "\t\tlv2:designation pg:" << designation << " ;\n"
       << "\t] , [\n";
}

// Writes all seven ports as one comma-separated list of nodes, ending in a semicolon because the
// plug-in's statement goes on. The symbols deserve as much care as the indices, since hosts may
// store connections and values under them.
void writePorts (juce::MemoryOutputStream& os)
{
    os << "\tlv2:port [\n";
    writeAudioOutput (os, 0, "left");
    writeAudioOutput (os, 1, "right");
    // This node was opened by the second writeAudioOutput call. From here on each port opens the
    // next one itself, and the last closes the list.
    os << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
       << "\t\trsz:minimumSize " << atomPortMinimumSize << " ;\n"
       << "\t\tatom:bufferType atom:Sequence ;\n"
       << "\t\tatom:supports midi:MidiEvent , patch:Message , time:Position ;\n"
       << "\t\tlv2:designation lv2:control ;\n"
       << "\t\tlv2:index " << eventInputIndex << " ;\n"
       << "\t\tlv2:symbol \"in\" ;\n"
       << "\t\tlv2:name \"In\" ;\n"
       << "\t] , [\n"
       << "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
       << "\t\trsz:minimumSize " << atomPortMinimumSize << " ;\n"
       << "\t\tatom:bufferType atom:Sequence ;\n"
       << "\t\tatom:supports midi:MidiEvent , patch:Message ;\n"
       << "\t\tlv2:designation lv2:control ;\n"
       << "\t\tlv2:index " << eventOutputIndex << " ;\n"
       << "\t\tlv2:symbol \"out\" ;\n"
       << "\t\tlv2:name \"Out\" ;\n"
       << "\t] , [\n"
       << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
       << "\t\tlv2:designation lv2:latency ;\n"
       << "\t\tlv2:symbol \"latency\" ;\n"
       << "\t\tlv2:name \"Latency\" ;\n"
       << "\t\tlv2:index " << latencyIndex << " ;\n"
       << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , "
          "pprop:notOnGUI ;\n"
       << "\t\tunits:unit units:frame ;\n"
       << "\t] , [\n"
       << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
       << "\t\tlv2:designation lv2:freeWheeling ;\n"
       << "\t\tlv2:symbol \"freeWheeling\" ;\n"
       << "\t\tlv2:name \"Free Wheeling\" ;\n"
       << "\t\tlv2:default 0.0 ;\n"
       << "\t\tlv2:minimum 0.0 ;\n"
       << "\t\tlv2:maximum 1.0 ;\n"
       << "\t\tlv2:index " << freeWheelingIndex << " ;\n"
       << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
       << "\t] , [\n"
       << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
       << "\t\tlv2:designation lv2:enabled ;\n"
       << "\t\tlv2:symbol \"enabled\" ;\n"
       << "\t\tlv2:name \"Enabled\" ;\n"
       << "\t\tlv2:default 1.0 ;\n"
       << "\t\tlv2:minimum 0.0 ;\n"
       << "\t\tlv2:maximum 1.0 ;\n"
       << "\t\tlv2:index " << enabledIndex << " ;\n"
       << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
       << "\t] ;\n";
}

// Counts from the end, so for "1.4.2" a 2 gives 4 (minor) and a 1 gives 2 (micro). With too few
// parts the index falls outside the array, JUCE returns an empty string and the result is 0: "3"
// has minor version 0.
int versionPart (const juce::String& version, int indexFromBack)
{
    const auto parts = juce::StringArray::fromTokens (version, ".", "");
    return parts[parts.size() - indexFromBack].getIntValue();
}
} // namespace

// Hosts read this file of each bundle to find out what it offers, so it holds only what is needed
// for listing and leaves the ports and parameters to dsp.ttl. The preset's state is a single
// integer under the URI ending in ":Program", the key from which a restore takes a program number.
juce::String manifest (const BundleFacts& facts)
{
    juce::MemoryOutputStream os;
    os << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
       << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
       << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
       << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
       << "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
       << "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
       << "\n"
       << "<" << facts.pluginUri << ">\n"
       << "\ta lv2:Plugin ;\n"
       << "\tlv2:binary <" << escapedBinary (facts) << "> ;\n"
       << "\trdfs:seeAlso <dsp.ttl> .\n"
       << "\n"
       << "<" << uiUri (facts) << ">\n"
       << "\ta ui:X11UI ;\n"
       << "\tlv2:binary <" << escapedBinary (facts) << "> ;\n"
       << "\trdfs:seeAlso <ui.ttl> .\n"
       << "\n"
       // The one program that ships: the built-in "Init" (program 0, every default). The
       // user's own programs are listed by the preset bundle the plug-in keeps in the user's
       // folder, never here.
       << "<" << facts.pluginUri << ":preset1>\n"
       << "\ta pset:Preset ;\n"
       << "\tlv2:appliesTo <" << facts.pluginUri << "> ;\n"
       << "\trdfs:label \"Init\" ;\n"
       << "\tstate:state [ <" << facts.pluginUri << ":Program> \"0\"^^xsd:int ] .\n";
    return os.toString();
}

// Writes the parameters and the port group as statements of their own, then one long statement
// about the plug-in that stays open across the helper calls.
juce::String dsp (const BundleFacts& facts)
{
    juce::MemoryOutputStream os;
    // The plug: prefix ends in a colon, so plug:<id> expands to the plug-in's URI, ':' and the
    // identifier. The port group lives in the same namespace, so no parameter may be called
    // output_group_1.
    os << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
       << "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
       << "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
       << "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
       << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
       << "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
       << "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
       << "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
       << "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
       << "@prefix plug:  <" << facts.pluginUri << ":> .\n"
       << "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
       << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
       << "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
       << "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
       << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
       << "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
       << "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
       << "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
       << "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
       << "\n";

    // Must come before the plug-in's statement is opened, because each parameter ends with a full
    // stop.
    Larkspur::forEachParameter ([&os] (const Larkspur::ParameterRef& p)
                                { writeParameter (os, p); });

    os << "plug:output_group_1\n"
       << "\ta pg:OutputGroup ;\n"
       << "\tlv2:name \"Output\" ;\n"
       << "\tlv2:symbol \"output_group_1\" .\n"
       << "\n"
       << "<" << facts.pluginUri << ">\n"
       << "\tui:ui <" << uiUri (facts) << "> ;\n"
       << "\ta lv2:InstrumentPlugin ;\n"
       << "\tdoap:name " << quoted (facts.name) << " ;\n"
       << "\tdoap:description " << quoted (facts.description) << " ;\n"
       << "\tlv2:minorVersion " << versionPart (facts.version, 2) << " ;\n"
       << "\tlv2:microVersion " << versionPart (facts.version, 1) << " ;\n";
    // No foaf:homepage or foaf:mbox: the build declares neither, and the framework's empty <>
    // names this file itself as the maintainer's homepage and mailbox.
    os << "\tdoap:maintainer [\n"
       << "\t\ta foaf:Person ;\n"
       << "\t\tfoaf:name " << quoted (facts.maintainer) << " ;\n"
       << "\t] ;\n"
       << "\tdoap:release [\n"
       << "\t\ta doap:Version ;\n"
       << "\t\tdoap:revision " << quoted (facts.version) << " ;\n"
       << "\t] ;\n"
       << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
       << "\tlv2:extensionData state:interface ;\n"
       << "\tlv2:requiredFeature urid:map , opts:options , bufs:boundedBlockLength ;\n"
       << "\tpg:mainOutput plug:output_group_1 ;\n";
    // Both lists name the same parameters: a host may set each of them and also ask for its value
    // or be told of changes.
    writeParameterList (os, "writable");
    writeParameterList (os, "readable");
    writePorts (os);
    // The only full stop of the plug-in's statement. The helpers above all end in a semicolon, so
    // anything added about the plug-in has to go before this line.
    os << "\topts:supportedOption bufs:maxBlockLength .\n";
    return os.toString();
}

// Describes the UI that the manifest announces. instance-access is spelled out as a full URI
// because no prefix is declared for it; requiring it means the host must hand the editor the
// plug-in's instance, so the two have to share a process.
juce::String ui (const BundleFacts& facts)
{
    juce::MemoryOutputStream os;
    os << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
       << "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
       << "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
       << "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
       << "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
       << "\n"
       << "<" << uiUri (facts) << ">\n";
    // The wrapper answers for both resize extensions whether or not the editor resizes; the
    // editor is resizable, so it asks the host for ui:resize where there is one.
    os << "\tlv2:extensionData ui:idleInterface , opts:interface , ui:noUserResize , ui:resize ;\n"
       << "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent ,\n"
       << "\t\t<http://lv2plug.in/ns/ext/instance-access> ;\n"
       << "\tlv2:optionalFeature ui:resize , opts:interface , opts:options ;\n"
       << "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
    return os.toString();
}
} // namespace Lv2Turtle
