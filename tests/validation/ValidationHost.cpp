/*
 * Loads the built plug-in through JUCE's VST3 or LV2 hosting and drives it as a host would, for
 * the validation tests. Parameter helpers go through one identifier lookup, so the controls a
 * wrapper adds stay out of the maps, the values and the scrambling. A Session queues keys in a
 * MIDI buffer, passes it to the plug-in with the next block, then reads the output from that same
 * buffer into a text log and a tally of sounding notes. The environment changed by PrivateHome is
 * shared by the whole process, so it has to exist before the plug-in looks for its presets.
 */
#include "ValidationHost.h"

#include "HostedParameterId.h"

#include <cmath>
#include <cstdlib>

namespace Validation
{
std::string formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::AudioPluginInstance> load (Format format, double rate, int block)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::String error;
    if (format == Format::vst3)
    {
        juce::VST3PluginFormat vst3;
        vst3.findAllTypesForFile (found, LARKSPUR_VST3_PATH);
        // The error text goes no further than this function: a caller learns of a failure only
        // through the null pointer.
        return found.isEmpty() ? nullptr
                               : vst3.createInstanceFromDescription (*found[0], rate, block, error);
    }

    // As a host scans its LV2 path: the build folder, then the plug-in by URI.
    juce::LV2PluginFormat lv2;
    // An LV2 search path names folders that contain bundles, hence the parent of the bundle and
    // not the bundle itself.
    const auto folder = juce::File (LARKSPUR_LV2_PATH).getParentDirectory();
    lv2.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false);
    lv2.findAllTypesForFile (found, LARKSPUR_LV2_URI);
    return found.isEmpty() ? nullptr
                           : lv2.createInstanceFromDescription (*found[0], rate, block, error);
}

namespace
{
void setEnvironment (const char* name, const juce::String& value)
{
    // An unset variable was read as an empty string, so restoring it must remove it again; setting
    // it to "" would leave it defined.
    if (value.isEmpty())
        unsetenv (name);
    else
        setenv (name, value.toRawUTF8(), 1);
}
} // namespace

PrivateHome::PrivateHome (bool withUserPresets)
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("larkspur-validation-home", ""))
    , oldHome (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    , oldConfig (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
{
    // This is also where XDG_CONFIG_HOME points when unset, so code that goes by HOME alone
    // reaches the same folder.
    const auto config = folder.getChildFile (".config");
    config.getChildFile ("Larkspur").createDirectory();
    if (withUserPresets)
        juce::File (LARKSPUR_VALIDATION_PRESETS)
            .copyFileTo (config.getChildFile ("Larkspur/LarkspurPresets.json"));
    setEnvironment ("HOME", folder.getFullPathName());
    setEnvironment ("XDG_CONFIG_HOME", config.getFullPathName());
}

PrivateHome::~PrivateHome()
{
    // The old values come back before the folder goes, so the environment does not name a deleted
    // folder.
    setEnvironment ("HOME", oldHome);
    setEnvironment ("XDG_CONFIG_HOME", oldConfig);
    folder.deleteRecursively();
}

namespace
{
/** The identifier of a documented parameter; empty for a control a wrapper adds. */
juce::String identifierOf (const juce::AudioProcessorParameter& p)
{
    // Built on the first call and kept, since the callers ask once for every parameter of the
    // plug-in.
    static const auto documented = []
    {
        // A global stem gives one identifier, a step stem one for each grid and step: the stem's
        // name, then both indices from zero, so grid 1 and step 2 append "12".
        juce::StringArray ids;
        for (const auto& stem : Documented::stems)
            for (int g = 0; g < (stem.scope == Documented::Scope::global ? 1 : Documented::grids);
                 ++g)
                for (int s = 0; s < (stem.scope == Documented::Scope::step ? Documented::steps : 1);
                     ++s)
                    ids.add (stem.name +
                             (stem.scope == Documented::Scope::global ? juce::String()
                                                                      : juce::String (g)) +
                             (stem.scope == Documented::Scope::step ? juce::String (s)
                                                                    : juce::String()));
        return ids;
    }();
    return HostedParameterId::of (p, documented);
}
} // namespace

std::map<juce::String, juce::AudioProcessorParameter*>
ownParameters (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, juce::AudioProcessorParameter*> own;
    // The empty identifier of a wrapper's control is not documented, so this test drops it.
    for (auto* p : plugin.getParameters())
        if (const auto id = identifierOf (*p); Documented::find (id).has_value())
            own[id] = p;
    return own;
}

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (identifierOf (*p) == id)
            return *p;
    ADD_FAILURE() << "no parameter " << id;
    // ADD_FAILURE does not end the test and a reference must be returned, so the caller goes on
    // with the first parameter, in a test already marked as failed.
    return *plugin.getParameters()[0];
}

std::map<juce::String, float> ownValues (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, float> values;
    for (const auto& [id, p] : ownParameters (plugin))
        values[id] = p->getValue();
    return values;
}

void scramble (juce::AudioPluginInstance& plugin, juce::Random& random)
{
    for (const auto& [id, p] : ownParameters (plugin))
    {
        // Another scene would bring the pattern's parameters to its own values a moment later
        // (on the message thread), under the test's feet: the scene stays.
        if (id == "scene")
            continue;
        // With a span of 4, nextInt (5) draws 0 to 4 and the division gives 0, 0.25, 0.5, 0.75 or
        // 1: both ends can occur and each value falls on a step.
        const int span = Documented::find (id)->span();
        p->setValueNotifyingHost ((float)random.nextInt (span + 1) / (float)span);
    }
}

void settle (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> audio (juce::jmax (2, plugin.getTotalNumOutputChannels()), 64);
    juce::MidiBuffer midi;
    plugin.processBlock (audio, midi);
    // The buffer now holds what the plug-in sent, which would otherwise be its input in the second
    // block.
    midi.clear();
    plugin.processBlock (audio, midi);
}

juce::String describe (juce::int64 sample, const juce::MidiMessage& m)
{
    // Messages other than notes end in their raw bytes: controller 7 at 100 on channel 1 reads
    // "4410 ch1 b0 07 64".
    juce::String text;
    text << juce::String (sample) << " ch" << m.getChannel() << " ";
    if (m.isNoteOn())
        text << "on " << m.getNoteNumber() << " " << (int)m.getVelocity();
    else if (m.isNoteOff())
        text << "off " << m.getNoteNumber();
    else
        text << juce::String::toHexString (m.getRawData(), m.getRawDataSize());
    return text;
}

::testing::AssertionResult audioIsClean (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int s = 0; s < audio.getNumSamples(); ++s)
        {
            const float v = audio.getSample (ch, s);
            // Zero has a class of its own, not FP_NORMAL, so it is let through first; a value such
            // as 1e-40f is subnormal and fails.
            if (!std::isfinite (v) || (v != 0.0f && std::fpclassify (v) != FP_NORMAL))
                return ::testing::AssertionFailure()
                       << "sample " << s << " of channel " << ch << " is " << v;
        }
    return ::testing::AssertionSuccess();
}

Session::Session (juce::AudioPluginInstance& p, double rate, int maxBlock)
    : plugin (p)
    , audio (juce::jmax (2, p.getTotalNumOutputChannels()), maxBlock)
{
    transport.rate = rate;
    midi.ensureSize (8192);
    // The plug-in keeps this pointer to a member, so it must outlive the session, whose destructor
    // takes the pointer back.
    plugin.setPlayHead (&transport);
}

Session::~Session()
{
    plugin.setPlayHead (nullptr);
}

void Session::press (std::initializer_list<int> notes, juce::uint8 velocity)
{
    // Events wait at sample 0 until the next run, in the order they were added.
    for (int note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (keyChannel, note, velocity), 0);
}

void Session::release (std::initializer_list<int> notes)
{
    for (int note : notes)
        midi.addEvent (juce::MidiMessage::noteOff (keyChannel, note), 0);
}

::testing::AssertionResult Session::run (int samples)
{
    // The first `samples` of the buffer, without allocating a new one.
    juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(),
                                    samples);
    // The block borrows the session's channels, so samples must not exceed maxBlock. The MIDI
    // buffer carries the keys in and the output back.
    plugin.processBlock (block, midi);
    for (const auto event : midi)
    {
        const auto& m = event.getMessage();
        // The transport has not advanced yet: an event at 314 in a block starting at 4096 is
        // logged at 4410.
        const auto at = transport.sample + event.samplePosition;
        if (event.samplePosition < 0 || event.samplePosition >= samples)
            return ::testing::AssertionFailure()
                   << "an event at " << event.samplePosition << " in a block of " << samples;
        output.push_back (describe (at, m));
        const std::pair key{m.getChannel(), m.getNoteNumber()};
        if (m.isNoteOn())
        {
            // A count and not a flag: two note-ons with one note-off leave the note sounding. A
            // note-off with nothing to end is ignored, so the count stays at zero or above.
            ++sounding[key];
            if (m.getChannel() != keyChannel)
                ++noteOnCount;
        }
        else if (m.isNoteOff() && sounding[key] > 0)
            --sounding[key];
    }
    // Without this the output would be played back into the plug-in with the next block.
    midi.clear();
    if (transport.playing)
        transport.sample += samples;
    return audioIsClean (block);
}

std::vector<juce::String> Session::soundingNotes() const
{
    std::vector<juce::String> notes;
    for (const auto& [key, count] : sounding)
        if (count > 0)
            notes.push_back ("ch" + juce::String (key.first) + " note " +
                             juce::String (key.second));
    return notes;
}
} // namespace Validation
