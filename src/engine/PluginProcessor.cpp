#include "engine/PluginProcessor.h"

#include "engine/Lv2PresetBundle.h"
#include "engine/ParameterSchema.h"
#include "engine/PresetFile.h"
#include "engine/StateChunk.h"
#include "engine/SynthVoice.h"

#include <cmath>
#include <cstring>

using namespace Larkspur;

namespace
{
// Enough for any realistic block of input MIDI; the copy only grows beyond it for a flood.
constexpr int reservedMidiBytes = 64 * 1024;

// A bar phase this close below 4 counts as the next bar's start, so that the bar line lands on
// the same sample however the host cuts the stream into blocks.
// Far above the rounding of a position summed from a block start, far below one sample at any
// usable tempo.
constexpr double barPhaseTolerance = 1.0e-9;

double barPhaseOf (double ppq)
{
    double phase = std::fmod (ppq, 4.0);
    if (phase < 0.0)
        phase += 4.0;
    if (phase >= 4.0 - barPhaseTolerance)
        phase = 0.0;
    return phase;
}

bool isNoteOff (const juce::MidiMessage& m)
{
    return m.isNoteOff (true);
}
bool isNoteOn (const juce::MidiMessage& m)
{
    return m.isNoteOn (false);
}
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout LarkspurAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    forEachParameter (
        [&layout] (const ParameterRef& p)
        {
            const auto id = p.id();
            const juce::ParameterID versioned{id, 1};
            switch (p.row.kind)
            {
            case Kind::unit:
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    versioned, id, myNotetUnitSA, p.defaultValue()));
                break;
            case Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (versioned, id,
                                                                        p.defaultValue() != 0));
                break;
            case Kind::integer:
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    versioned, id, p.row.minimum, p.row.maximum, p.defaultValue()));
                break;
            }
        });
    return layout;
}

LarkspurAudioProcessor::LarkspurAudioProcessor()
    : LarkspurAudioProcessor (Options{})
{
}

LarkspurAudioProcessor::LarkspurAudioProcessor (Options options)
    : AudioProcessor (
          BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    // No undo manager: without transactions of its own, every automated value would pile up
    // in one undo transaction for as long as the host plays.
    , parameters (*this, nullptr, "midiSeq", createParameterLayout())
    , programBank (options.presetFile != juce::File() ? options.presetFile : PresetFile::userFile(),
                   options.bundledPresetFile != juce::File() ? options.bundledPresetFile
                                                             : PresetFile::bundledFile())
    , lv2PresetFolder (options.lv2PresetFolder != juce::File() ? options.lv2PresetFolder
                       : options.presetFile == juce::File()
                           ? Lv2PresetBundle::defaultFolder()
                           : options.presetFile.getSiblingFile ("Larkspur-presets.lv2"))
{
    bindLiveValues();
    // Present from the start, so that a state saved by a fresh instance restores to the same
    // bytes (a restore always leaves this child in the tree).
    parameters.state.getOrCreateChildWithName ("midiPort", nullptr);
    programBank.load();

    synth.clearSounds();
    synth.addSound (new SynthSound());
    for (auto& voice : voices)
        voice = static_cast<SynthVoice*> (synth.addVoice (new SynthVoice()));
    listenToTableInputs();

    hostTempo = 120.0;
    sampleRate = 44100.0;
    initPrepareValue();
    initForVariables();
    publishSnapshot();

    if (wrapperType == wrapperType_Standalone)
        internalTransport = std::make_unique<InternalTransport>();

    midiProcessor = std::make_unique<MidiProcessor> (
        options.midiDevices != nullptr ? options.midiDevices
                                       : MidiOutputDevices::createSystemDevices());
}

LarkspurAudioProcessor::~LarkspurAudioProcessor()
{
    for (const auto& id : tableInputIds())
        parameters.removeParameterListener (id, this);
}

std::vector<juce::String> LarkspurAudioProcessor::tableInputIds()
{
    // Every setting the step tables and delays are computed from.
    std::vector<juce::String> ids;
    forEachParameter (
        [&ids] (const ParameterRef& p)
        {
            if (p.row.shapesStepTables)
                ids.push_back (p.id());
        });
    return ids;
}

void LarkspurAudioProcessor::listenToTableInputs()
{
    // The value-tree state calls these listeners after it has stored the new value, so a
    // generation the audio thread sees always comes with values at least as new. (A listener
    // on the parameter itself may run before the stored value changes, and a block read in that
    // window would keep the old tables under the new generation.)
    for (const auto& id : tableInputIds())
        parameters.addParameterListener (id, this);
}

void LarkspurAudioProcessor::parameterChanged (const juce::String&, float)
{
    tableInputsGeneration.fetch_add (1, std::memory_order_release);
}

void LarkspurAudioProcessor::bindLiveValues()
{
    forEachParameter (
        [this] (const ParameterRef& p)
        {
            auto* value = parameters.getRawParameterValue (p.id());
            jassert (value != nullptr);
            liveValues[(size_t)parameterIndex (p.row.stem, p.grid, p.step)] = value;
        });
}

bool LarkspurAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void LarkspurAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    transport.setSampleRate (newSampleRate);
    preparedBlockSize = samplesPerBlock;
    synth.setCurrentPlaybackSampleRate (newSampleRate);

    for (auto* voice : voices)
        voice->resetForRate (newSampleRate);
    tableInputsStale = true;

    inputMidi.ensureSize (reservedMidiBytes);
    flushMidi.ensureSize (reservedMidiBytes);

    if (activePlayHead() != nullptr && readPosition())
        initPrepareValue();
}

juce::AudioPlayHead* LarkspurAudioProcessor::activePlayHead() const
{
    if (internalTransport != nullptr)
        return internalTransport.get();
    return getPlayHead();
}

bool LarkspurAudioProcessor::readPosition()
{
    auto* hostPlayHead = activePlayHead();
    if (hostPlayHead == nullptr)
        return false;

    transport.beginBlock (hostPlayHead->getPosition());
    if (!transport.hasPosition())
        return false; // a host that never reports keeps the sequencer stopped

    hostTempo = transport.getTempo();
    ppqPosition = transport.getPpq();
    positionIsPlaying = transport.isPlaying();
    return true;
}

void LarkspurAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer,
                                           juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    if (activePlayHead() == nullptr)
        return;

    processWithPosition (buffer, midiMessages);
    transport.endBlock (buffer.getNumSamples());

    if (internalTransport != nullptr)
        internalTransport->advance (buffer.getNumSamples(), sampleRate);
}

void LarkspurAudioProcessor::processWithPosition (juce::AudioBuffer<float>& buffer,
                                                  juce::MidiBuffer& midiMessages)
{
    const int numSamples = buffer.getNumSamples();
    inputMidi.clear();
    inputMidi.addEvents (midiMessages, 0, -1, 0);

    readPosition();
    const bool playing = positionIsPlaying;
    if (playing)
        midiMessages.clear(); // while playing, input MIDI is consumed

    // A host that reports no usable tempo freezes the sequencer.
    if (!(hostTempo > 0.0) || !std::isfinite (hostTempo))
        return;

    const double barPhase = barPhaseOf (ppqPosition);
    initPrepareValue();

    if (!hostPlaying && playing)
    {
        barCount = (int)(value (StemIndex::globalRestncBar) - 1.0f);
        lastBarPhase = barPhase;
    }

    if (!playing)
        initForVariables();

    if (hostPlaying && !playing)
    {
        // Every sounding note ends at the stop, in the host's output, in the synth (so that
        // no voice is left on for the next start) and on the external port.
        flushMidi.clear();
        stopFlush (flushMidi);
        midiMessages.addEvents (flushMidi, 0, -1, 0);
        renderSynth (buffer, flushMidi, numSamples);
        if (value (StemIndex::channon) == 1.0f)
            sendToExternalPort (flushMidi);
    }

    hostPlaying = playing;

    if (playing)
    {
        runSamples (midiMessages, inputMidi, numSamples);
        renderSynth (buffer, midiMessages, numSamples);
        if (value (StemIndex::channon) == 1.0f)
            sendToExternalPort (midiMessages);
    }
    else
    {
        midiHandling (inputMidi, 0, false);
        if (value (StemIndex::channon) == 1.0f)
            sendToExternalPort (inputMidi);
    }

    publishSnapshot();
}

void LarkspurAudioProcessor::renderSynth (juce::AudioBuffer<float>& buffer,
                                          const juce::MidiBuffer& notes, int numSamples)
{
    // While the synth is off nothing is rendered; it only keeps count of the notes sounding, so
    // that switching it on mid-note starts those notes (ramping up from silence).
    const bool audible = value (StemIndex::inBuiltSynth) != 0.0f;
    if (audible && !synthAudible)
        startNotesForSynth();
    else if (!audible && synthAudible)
        for (auto* voice : voices)
            voice->stopNow();
    synthAudible = audible;

    if (audible)
        synth.renderNextBlock (buffer, notes, 0, numSamples);
    followNotesForSynth (notes);
}

void LarkspurAudioProcessor::followNotesForSynth (const juce::MidiBuffer& notes)
{
    for (const auto event : notes)
    {
        const auto m = event.getMessage();
        if (isNoteOn (m) || isNoteOff (m))
            notesForSynth[(size_t)m.getChannel() - 1][(size_t)m.getNoteNumber()] =
                isNoteOn (m) ? m.getVelocity() : (juce::uint8)0;
    }
}

void LarkspurAudioProcessor::startNotesForSynth()
{
    for (size_t channel = 0; channel < notesForSynth.size(); ++channel)
        for (size_t note = 0; note < 128; ++note)
            if (const auto velocity = notesForSynth[channel][note]; velocity > 0)
                synth.noteOn ((int)channel + 1, (int)note, velocity * (1.0f / 127.0f));
}

void LarkspurAudioProcessor::countBarLine()
{
    const int period = juce::jmax (1, (int)value (StemIndex::globalRestncBar));
    barCount = (barCount + 1) % period;
    if (barCount == 0)
    {
        initForVariables();
        markSkippedDownbeats();
    }
}

void LarkspurAudioProcessor::markSkippedDownbeats()
{
    // A grid delayed into the past restarts part-way into its cycle, past step 0. Its step 0
    // plays at the restart, unless the cycle's own wrap played it just before.
    for (size_t g = 0; g < (size_t)numGrids; ++g)
    {
        const bool playedJustBefore =
            lastDownbeatSample[g] >= 0 && engineSample - lastDownbeatSample[g] <= downbeatWindow[g];
        downbeatDue[g] = delayOffset[g] < 0 && !playedJustBefore;
    }
}

void LarkspurAudioProcessor::runSamples (juce::MidiBuffer& out, const juce::MidiBuffer& input,
                                         int numSamples)
{
    const double quarterNotesPerSample = beatsPerSecond / sampleRate;
    auto cursor = input.cbegin();
    const auto end = input.cend();

    // A bar line is a sample whose bar phase is not above the previous one: the transport start,
    // a new bar, or a jump back. Within the block the phase only drops where the position
    // reaches the next multiple of four quarter notes, so that point is computed, not searched.
    auto nextBarAfter = [] (double ppq)
    { return 4.0 * (std::floor ((ppq + barPhaseTolerance) / 4.0) + 1.0) - barPhaseTolerance; };
    double nextBar = nextBarAfter (ppqPosition);

    for (int i = 0; i < numSamples;)
    {
        const double ppq = ppqPosition + i * quarterNotesPerSample;
        if (i == 0)
        {
            if (lastBarPhase >= barPhaseOf (ppq))
                countBarLine();
        }
        else if (ppq >= nextBar)
        {
            countBarLine();
            nextBar = nextBarAfter (ppq);
        }

        pendingNoteOffs.advance (out, i, engineSample);
        handleInputAt (cursor, end, i, i == numSamples - 1);
        advanceGrids (i, out);
        ++engineSample;
        ++i;

        // Most samples change nothing but counters; jump straight to the next one that can.
        int quiet = numSamples - i;
        if (quiet == 0)
            break;
        for (size_t g = 0; g < (size_t)numGrids; ++g)
            quiet = juce::jmin (quiet, quietSamples[g]);
        if (cursor != end)
            quiet = juce::jmin (quiet, (*cursor).samplePosition - i, numSamples - 1 - i);
        quiet = (int)juce::jmin<juce::int64> (quiet, pendingNoteOffs.nextDue() - engineSample);
        quiet = juce::jmin (quiet, firstSampleAtOrAfter (nextBar, i, numSamples) - i);
        if (quiet > 0)
        {
            skipQuietSamples (quiet);
            i += quiet;
        }
    }

    if (numSamples > 0)
        lastBarPhase = barPhaseOf (ppqPosition + (numSamples - 1) * quarterNotesPerSample);
}

int LarkspurAudioProcessor::firstSampleAtOrAfter (double ppqTarget, int from, int numSamples) const
{
    // The first sample whose position, computed exactly as the sample loop computes it, reaches
    // the target. The division only gives a starting guess; the comparisons decide.
    const double quarterNotesPerSample = beatsPerSecond / sampleRate;
    auto reaches = [&] (int i) { return ppqPosition + i * quarterNotesPerSample >= ppqTarget; };

    const double guess = std::ceil ((ppqTarget - ppqPosition) / quarterNotesPerSample);
    int i = std::isfinite (guess) ? (int)juce::jlimit ((double)from, (double)numSamples, guess)
                                  : numSamples;
    while (i > from && reaches (i - 1))
        --i;
    while (i < numSamples && !reaches (i))
        ++i;
    return i;
}

void LarkspurAudioProcessor::skipQuietSamples (int count)
{
    for (size_t g = 0; g < (size_t)numGrids; ++g)
        advanceQuietly (g, count);
    engineSample += count;
}

void LarkspurAudioProcessor::advanceQuietly (size_t g, int count)
{
    // Samples known to change nothing but the counters: inside the current step, before any wrap
    // and before the note timer runs out (see quietSamplesAhead).
    jassert (quietSamples[g] >= count);
    quietSamples[g] -= count;
    if (noteTimer[g] != -1)
        noteTimer[g] += count;
    cycleCounter[g] += count;
    delayedPosition[g] += count;
}

void LarkspurAudioProcessor::advanceGrids (int sample, juce::MidiBuffer& out)
{
    for (size_t g = 0; g < (size_t)numGrids; ++g)
    {
        if (quietSamples[g] > 0)
        {
            advanceQuietly (g, 1);
            continue;
        }

        findCurrentStep ((int)g);

        if (noteTimer[g] != -1)
        {
            const int length = juce::jmax (1, tables[g].noteLength[(size_t)currentStep[g]]);
            int next = noteTimer[g] + 1;
            if (next >= length)
                next %= length;
            noteTimer[g] = next;
            if (next == 0)
            {
                noteTimer[g] = -1;
                noteSounding[g] = false;
            }
        }

        if (stepOffset[g] == 0)
            stepEvent ((int)g, currentStep[g], sample, out);
        else if (downbeatDue[g])
            stepEvent ((int)g, 0, sample, out); // step 0 a negative delay would skip
        downbeatDue[g] = false;

        // Counter and delayed position both advance by one and wrap with the cycle; stepping them
        // here gives the same values as computing them from the counter, without a division.
        const int cycle = tables[g].cycleSamples;
        cycleCounter[g] = cycleCounter[g] + 1 >= cycle ? 0 : cycleCounter[g] + 1;
        delayedPosition[g] = delayedPosition[g] + 1 >= cycle ? 0 : delayedPosition[g] + 1;

        quietSamples[g] = quietSamplesAhead ((int)g);
    }
}

int LarkspurAudioProcessor::quietSamplesAhead (int grid) const
{
    const auto g = (size_t)grid;
    const int step = currentStep[g];
    if (step < 0 || step >= stepsInUse[g])
        return 0;

    const auto& t = tables[g];
    const int start = stepStart[g][(size_t)step];
    const int position = delayedPosition[g];
    if (position <= start)
        return 0;

    // The next samples stay strictly inside the current step (no new step, no search), the
    // counter and the position do not wrap, and the note timer does not run out.
    int quiet = start + t.stepLength[(size_t)step] - position;
    quiet = juce::jmin (quiet, t.cycleSamples - 1 - position, t.cycleSamples - 1 - cycleCounter[g]);
    if (noteTimer[g] != -1)
        quiet = juce::jmin (quiet, juce::jmax (1, t.noteLength[(size_t)step]) - 1 - noteTimer[g]);
    return juce::jmax (0, quiet);
}

void LarkspurAudioProcessor::findCurrentStep (int g)
{
    const auto& t = tables[(size_t)g];
    const int position = delayedPosition[(size_t)g];

    // The position moves one sample at a time, so it is nearly always still inside the step
    // found last time; only then is the result of the full search below known without it.
    const int current = currentStep[(size_t)g];
    if (current >= 0 && current < stepsInUse[(size_t)g])
    {
        const int start = stepStart[(size_t)g][(size_t)current];
        if (start < position && position < start + t.stepLength[(size_t)current])
        {
            stepOffset[(size_t)g] = position - start;
            return;
        }
    }

    int acc = 0;
    for (int j = 0; j < stepsInUse[(size_t)g]; ++j)
    {
        stepOffset[(size_t)g] = position - acc;
        if (stepOffset[(size_t)g] == 0 ||
            (acc < position && position < acc + t.stepLength[(size_t)j]))
        {
            currentStep[(size_t)g] = j;
            return;
        }
        acc += t.stepLength[(size_t)j];
    }
}

int LarkspurAudioProcessor::positionFor (int g, int counter) const
{
    return StepTables::delayedPosition (counter, delayOffset[(size_t)g],
                                        tables[(size_t)g].cycleSamples);
}

//==============================================================================
void LarkspurAudioProcessor::initPrepareValue()
{
    quietSamples.fill (0); // the tables may change: every grid looks afresh
    if (!(hostTempo > 0.0) || !std::isfinite (hostTempo))
        return;

    bpm = (float)hostTempo;
    beatsPerSecond = (double)(bpm / 60.0f);
    halfBeatSamples = (int)(sampleRate * 0.5 / (hostTempo / 60.0));

    // Most blocks change nothing: the settings are read again only after a change.
    const auto generation = tableInputsGeneration.load (std::memory_order_acquire);
    if (!tableInputsStale && generation == tableInputsSeen && hostTempo == tableInputsTempo &&
        sampleRate == tableInputsRate)
        return;
    tableInputsStale = false;
    tableInputsSeen = generation;
    tableInputsTempo = hostTempo;
    tableInputsRate = sampleRate;

    for (int g = 0; g < numGrids; ++g)
    {
        GridSettings settings;
        settings.speedUnit = value (StemIndex::speed, g);
        settings.durUnit = value (StemIndex::dur, g);
        settings.numSteps = value (StemIndex::gridNum, g);
        settings.gridShuffle = value (StemIndex::gridShuffle, g);
        settings.globalShuffle = value (StemIndex::shuffle);
        for (int s = 0; s < numSteps; ++s)
            settings.blockState[(size_t)s] = value (StemIndex::block, g, s);

        // Most blocks change nothing: the tables are only recomputed when an input changed.
        auto& cache = tableInputs[(size_t)g];
        const bool unchanged = cache.valid && cache.sampleRate == sampleRate && cache.bpm == bpm &&
                               std::memcmp (&cache.settings, &settings, sizeof (settings)) == 0;
        if (!unchanged)
        {
            StepTables::computeGrid (settings, sampleRate, bpm, tables[(size_t)g]);
            cache = {settings, sampleRate, bpm, true};
            tablesChanged = true;
        }

        // The step count is taken once per block, like every other setting.
        stepsInUse[(size_t)g] = StepTables::activeSteps (settings.numSteps);
        int start = 0;
        for (int j = 0; j < stepsInUse[(size_t)g]; ++j)
        {
            stepStart[(size_t)g][(size_t)j] = start;
            start += tables[(size_t)g].stepLength[(size_t)j];
        }

        const double delaySamples = value (StemIndex::gridDelay, g) * 0.01 * halfBeatSamples;
        delayOffset[(size_t)g] = StepTables::delayOffset (delaySamples);
        downbeatWindow[(size_t)g] = (juce::int64)std::ceil (std::abs (delaySamples));

        // The counter keeps running across table changes and wraps at the new length.
        cycleCounter[(size_t)g] %= tables[(size_t)g].cycleSamples;
        delayedPosition[(size_t)g] = positionFor (g, cycleCounter[(size_t)g]);
    }
}

void LarkspurAudioProcessor::initForVariables()
{
    quietSamples.fill (0);
    for (int g = 0; g < numGrids; ++g)
    {
        currentStep[(size_t)g] = stepsInUse[(size_t)g] - 1;
        cycleCounter[(size_t)g] = 0;
        delayedPosition[(size_t)g] = positionFor (g, 0);
        stepOffset[(size_t)g] = tables[(size_t)g].stepLength[(size_t)currentStep[(size_t)g]];
    }
}

//==============================================================================
bool LarkspurAudioProcessor::isOwnOutputChannel (int channel) const
{
    for (int g = 0; g < numGrids; ++g)
        if (channel == (int)value (StemIndex::gridMidiRoute, g))
            return true;
    return false;
}

void LarkspurAudioProcessor::handleEvent (const juce::MidiMessageMetadata& event)
{
    // Read from the raw bytes: building a MidiMessage of a long SysEx would allocate.
    if (event.numBytes != 3)
        return; // note messages are three bytes; SysEx and the rest are not input for the grids
    const auto* data = event.data;
    const int kind = data[0] & 0xF0;
    if (kind != 0x80 && kind != 0x90)
        return;

    const int note = data[1] & 0x7F;
    if (kind == 0x90 && data[2] != 0)
    {
        if (!isOwnOutputChannel ((data[0] & 0x0F) + 1))
            heldKeys.press (juce::MidiMessage (data[0], note, data[2]));
        return; // our own output channels are never taken as a new key
    }

    // A release is taken whatever its channel: a grid routed to the keyboard's channel after
    // the key went down must not leave it held.
    heldKeys.release (note);
}

void LarkspurAudioProcessor::midiHandling (juce::MidiBuffer& buffer, int sampleNum, bool play)
{
    // Each event takes effect at its own sample, in the order it came. The result does not
    // depend on the block size.
    auto cursor = buffer.cbegin();
    const auto end = buffer.cend();

    if (play)
    {
        while (cursor != end && (*cursor).samplePosition < sampleNum)
            ++cursor;
        handleInputAt (cursor, end, sampleNum, false);
        return;
    }

    while (cursor != end)
        handleInputAt (cursor, end, (*cursor).samplePosition, false);
}

void LarkspurAudioProcessor::handleInputAt (juce::MidiBufferIterator& cursor,
                                            juce::MidiBufferIterator end, int sampleNum,
                                            bool takeAllRemaining)
{
    // Events before the block are taken at its first sample, events past its end at its last.
    auto isDue = [&] (const juce::MidiMessageMetadata& e)
    { return takeAllRemaining || e.samplePosition <= sampleNum; };

    auto groupEnd = cursor;
    while (groupEnd != end && isDue (*groupEnd))
        ++groupEnd;

    // In the order the events came: an off then an on re-strikes a key, an on then an off at
    // the same sample is a press that ended.
    for (; cursor != groupEnd; ++cursor)
        handleEvent (*cursor);
}

void LarkspurAudioProcessor::stepEvent (int g, int s, int sample, juce::MidiBuffer& out)
{
    if (s == 0)
        lastDownbeatSample[(size_t)g] = engineSample;
    const float state = value (StemIndex::block, g, s);

    const bool trigger = state == 1.0f || (state == 2.0f && (float)audioRandom.nextInt (100) <
                                                                value (StemIndex::event, g));
    if (!trigger)
        return;

    const int solo = soloGrid.load (std::memory_order_relaxed);
    if (solo != -1 && solo != g)
        return;

    HeldKeys::Key key;
    if (value (StemIndex::sortedOrFirstEmptySelect) == 1.0f)
    {
        key = heldKeys.slot (g);
        if (!key.isOccupied())
            return;
    }
    else
    {
        if (heldKeys.size() <= g)
            return;
        key = heldKeys.sortedKey (g);
    }

    const int note = (key.note + 12 * (int)value (StemIndex::octave, g)) & 0x7F;

    pendingNoteOffs.endNote (note, out, sample); // retrigger

    int velocity = key.velocity;
    if (value (StemIndex::globalInOrFixedVel) == 0.0f)
    {
        const float v =
            value (StemIndex::velGridButton, g, s) * (value (StemIndex::vel, g) / 90.0f) / 127.0f;
        velocity = juce::jlimit (0, 127, juce::roundToInt (127.0f * juce::jlimit (0.0f, 1.0f, v)));
    }

    const int channel = juce::jlimit (1, 16, (int)value (StemIndex::gridMidiRoute, g));
    const int length = juce::jmax (1, tables[(size_t)g].noteLength[(size_t)s]);

    // Never send a note whose end cannot be scheduled.
    if (pendingNoteOffs.isFull())
        return;

    out.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8)velocity), sample);
    noteTimer[(size_t)g] = 1;
    pendingNoteOffs.add (note, engineSample + length, channel);
    noteSounding[(size_t)g] = true;
}

void LarkspurAudioProcessor::stopFlush (juce::MidiBuffer& out)
{
    pendingNoteOffs.flush (out, 0);
    heldKeys.clear();
    lastDownbeatSample.fill (-1); // a new start is a new downbeat
    downbeatDue.fill (false);
    for (int g = 0; g < numGrids; ++g)
    {
        noteTimer[(size_t)g] = -1;
        noteSounding[(size_t)g] = false;
    }
}

void LarkspurAudioProcessor::sendToExternalPort (const juce::MidiBuffer& buffer)
{
    if (midiProcessor != nullptr && !buffer.isEmpty())
        midiProcessor->sendBlock (buffer, sampleRate);
}

void LarkspurAudioProcessor::publishSnapshot()
{
    constexpr auto relaxed = std::memory_order_relaxed;
    for (size_t g = 0; g < (size_t)numGrids; ++g)
    {
        const auto& t = tables[g];
        snapshot.currentStep[g].store (currentStep[g], relaxed);
        snapshot.noteSounding[g].store (noteSounding[g], relaxed);
        snapshot.stepSamples[g].store (t.stepSamples, relaxed);
        snapshot.noteSamples[g].store (t.noteSamples, relaxed);
        snapshot.cycleSamples[g].store (t.cycleSamples, relaxed);
        snapshot.delayedPosition[g].store (delayedPosition[g], relaxed);
        snapshot.sortedNote[g].store (heldKeys.sortedNoteFor ((int)g), relaxed);
        snapshot.slotNote[g].store (heldKeys.slotNoteFor ((int)g), relaxed);
        if (tablesChanged)
        {
            for (size_t s = 0; s < (size_t)numSteps; ++s)
            {
                snapshot.stepLength[g][s].store (t.stepLength[s], relaxed);
                snapshot.noteLength[g][s].store (t.noteLength[s], relaxed);
            }
        }
    }
    tablesChanged = false;
    snapshot.hostPlaying.store (hostPlaying, relaxed);
    snapshot.barCount.store (barCount, relaxed);
}

int LarkspurAudioProcessor::getMidi (int grid) const
{
    if (grid < 0 || grid >= numGrids)
        return -1;
    const bool firstIn = value (StemIndex::sortedOrFirstEmptySelect) != 0.0f;
    return EngineSnapshot::get (firstIn ? snapshot.slotNote[(size_t)grid]
                                        : snapshot.sortedNote[(size_t)grid]);
}

//==============================================================================
// Programs. The host may call these on a thread of its own while the editor runs the preset
// commands: the bank guards the list and the current number. Parameters are written through
// the parameter objects, which, unlike the state tree, are safe to set from any thread.

void LarkspurAudioProcessor::setParameterValue (const juce::String& id, const juce::var& value)
{
    if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id)))
        param->setValueNotifyingHost (param->convertTo0to1 ((float)(double)value));
}

int LarkspurAudioProcessor::getNumPrograms()
{
    // "Init" is program 0, so the host must see one more than the number of records.
    return programBank.size() + 1;
}

int LarkspurAudioProcessor::getCurrentProgram()
{
    return programBank.current();
}

const juce::String LarkspurAudioProcessor::getProgramName (int index)
{
    return programBank.nameOf (index);
}

void LarkspurAudioProcessor::setCurrentProgram (int index)
{
    const juce::ScopedLock applying (programApplyLock);
    if (const auto p = programBank.select (index))
    {
        applyProgram (*p);
        programApplied = true;
    }
}

void LarkspurAudioProcessor::applyProgram (const LarkspurProgram& p)
{
    // One edit for the host: a program change is recorded as a single gesture on every
    // parameter it sets.
    const Larkspur::GestureScope gesture (allParameters());
    forEachProgramValue (p, [this] (const juce::String& id, int value)
                         { setParameterValue (id, value); });
    gridLayoutChanged.sendChangeMessage();
}

void LarkspurAudioProcessor::forEachProgramValue (
    const LarkspurProgram& p, const std::function<void (const juce::String&, int)>& use) const
{
    forEachParameter ([&p, &use] (const ParameterRef& ref)
                      { use (ref.id(), p.valueOf (ref.row.stem, ref.grid, ref.step)); });
}

juce::MemoryBlock LarkspurAudioProcessor::stateForProgram (const LarkspurProgram& p)
{
    // The state this instance would save with the program applied: a preset that carries
    // everything, so that hosts restoring it need no program number.
    auto state = parameters.copyState();
    static const juce::Identifier idKey ("id"), valueKey ("value");
    forEachProgramValue (p,
                         [&state] (const juce::String& id, int value)
                         {
                             auto child = state.getChildWithProperty (idKey, id);
                             if (child.isValid())
                                 child.setProperty (valueKey, (double)value, nullptr);
                         });
    juce::MemoryBlock chunk;
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, chunk);
    return chunk;
}

void LarkspurAudioProcessor::writePresetsForLv2Hosts (ProgramBank::Outcome& outcome)
{
    std::vector<Lv2PresetBundle::Entry> entries;
    for (const auto& program : programBank.all())
        entries.push_back ({program.name, stateForProgram (program)});
    if (Lv2PresetBundle::write (lv2PresetFolder, entries))
        return;

    outcome.lv2Written = false;
    if (outcome.problem.isNotEmpty())
        outcome.problem << "\n";
    outcome.problem << "The presets for LV2 hosts could not be written to "
                    << lv2PresetFolder.getFullPathName() << ".";
}

void LarkspurAudioProcessor::setAllValue (juce::String stem, int value, bool insideOpenGesture)
{
    Larkspur::GestureScope gesture;
    if (!insideOpenGesture)
        gesture = beginAllValueGesture (stem);
    for (int g = 0; g < numGrids; ++g)
        setParameterValue (stem + juce::String (g), value);
    gesture.end();
    gridLayoutChanged.sendChangeMessage();
}

Larkspur::GestureScope LarkspurAudioProcessor::beginAllValueGesture (const juce::String& stem)
{
    return Larkspur::GestureScope (gridParameters (stem));
}

std::vector<juce::RangedAudioParameter*>
LarkspurAudioProcessor::gridParameters (const juce::String& stem)
{
    std::vector<juce::RangedAudioParameter*> found;
    for (int g = 0; g < numGrids; ++g)
        if (auto* param = parameters.getParameter (stem + juce::String (g)))
            found.push_back (param);
    return found;
}

std::vector<juce::RangedAudioParameter*> LarkspurAudioProcessor::allParameters()
{
    std::vector<juce::RangedAudioParameter*> found;
    for (auto* param : AudioProcessor::getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            found.push_back (ranged);
    return found;
}

void LarkspurAudioProcessor::resetToDefaults()
{
    std::vector<juce::RangedAudioParameter*> toReset;
    forEachParameter (
        [this, &toReset] (const ParameterRef& ref)
        {
            if (!ref.row.keptByReset)
                if (auto* param = parameters.getParameter (ref.id()))
                    toReset.push_back (param);
        });
    {
        const Larkspur::GestureScope gesture (toReset);
        for (auto* param : toReset)
            param->setValueNotifyingHost (param->getDefaultValue());
    }
    gridLayoutChanged.sendChangeMessage();
}

LarkspurProgram LarkspurAudioProcessor::captureProgram (const juce::String& name) const
{
    LarkspurProgram p;
    p.name = name;
    forEachParameter (
        [this, &p] (const ParameterRef& ref) {
            p.valueOf (ref.row.stem, ref.grid, ref.step) =
                (int)value (ref.row.stem, ref.grid, ref.step);
        });
    return p;
}

int LarkspurAudioProcessor::addProgram (const LarkspurProgram& program)
{
    return programBank.append (program);
}

bool LarkspurAudioProcessor::removeProgram (int programNumber)
{
    return programBank.remove (programNumber);
}

std::vector<LarkspurProgram> LarkspurAudioProcessor::getPrograms() const
{
    return programBank.all();
}

ProgramBank::Outcome LarkspurAudioProcessor::saveProgram (const LarkspurProgram& program)
{
    auto outcome = programBank.save (program);
    writePresetsForLv2Hosts (outcome);
    return outcome;
}

ProgramBank::Outcome LarkspurAudioProcessor::deleteProgram (int programNumber)
{
    auto outcome = programBank.erase (programNumber);
    writePresetsForLv2Hosts (outcome);
    return outcome;
}

bool LarkspurAudioProcessor::writePresetToFileJSON()
{
    return programBank.writeAll();
}

//==============================================================================
// Host state. portNameLock keeps a restore on a host thread from racing with the port dialog,
// which writes the same "midiPort" child and midiPortName on the message thread.

namespace
{
const juce::Identifier midiPortType ("midiPort");
const juce::Identifier nameOfMidiPort ("nameOfMidiPort");

// A root spelled with other letter case is accepted but stored under our own type, so that
// the next save writes "midiSeq" again.
juce::ValueTree withStateType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    if (tree.getType() == type)
        return tree;
    juce::ValueTree renamed (type);
    renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
    return renamed;
}
} // namespace

void LarkspurAudioProcessor::snapSwitchesToTheirStates()
{
    // A switch keeps the raw value a host set (0.19 reads as off), and a restore that finds it
    // already off leaves it there, so the host would go on showing 0.19 on its lane.
    for (auto* p : AudioProcessor::getParameters())
        if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (p))
            if (const float v = p->getValue(); v != 0.0f && v != 1.0f)
                toggle->setValueNotifyingHost (toggle->get() ? 1.0f : 0.0f);
}

juce::ValueTree
LarkspurAudioProcessor::withMissingParametersAtDefaults (const juce::ValueTree& tree) const
{
    // A state without a parameter (an older or hand-made one) means that parameter's default,
    // not whatever this instance happened to hold before.
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");
    auto complete = tree;
    for (auto* p : AudioProcessor::getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr ||
            complete.getChildWithProperty (idKey, param->getParameterID()).isValid())
            continue;
        juce::ValueTree child (paramType);
        child.setProperty (idKey, param->getParameterID(), nullptr);
        child.setProperty (valueKey, param->convertFrom0to1 (param->getDefaultValue()), nullptr);
        complete.appendChild (child, nullptr);
    }
    return complete;
}

void LarkspurAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (portNameLock);
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
    {
        // Only a scale other than 100 % is written, so that older states and a fresh
        // instance's keep their exact bytes; older versions ignore the attribute.
        if (const auto scale = getEditorScale(); scale != 1.0f)
            xml->setAttribute (editorScaleAttribute, (double)scale);
        copyXmlToBinary (*xml, destData);
    }
}

void LarkspurAudioProcessor::setEditorScale (float scale)
{
    editorScale = juce::jlimit (minEditorScale, maxEditorScale, scale);
}

void LarkspurAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool LarkspurAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    bool accepted = false;
    juce::String portName;
    {
        const juce::ScopedLock lock (portNameLock);

        // Chunks come from project files of any age and origin: the XML is unwrapped with
        // size, nesting and encoding checks before it reaches the parser.
        if (const auto xml = StateChunk::unwrapXml (data, sizeInBytes))
        {
            if (xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            {
                setEditorScale ((float)xml->getDoubleAttribute (editorScaleAttribute, 1.0));
                xml->removeAttribute (editorScaleAttribute); // not a parameter
                parameters.replaceState (withMissingParametersAtDefaults (
                    withStateType (juce::ValueTree::fromXml (*xml), parameters.state.getType())));
                snapSwitchesToTheirStates();
                programApplied = false; // the settings are the project's now, not a program's
                accepted = true;
            }
        }

        auto child = parameters.state.getOrCreateChildWithName (midiPortType, nullptr);
        portName = child.getProperty (nameOfMidiPort).toString();
        // A state saved before any port was chosen holds no name, and leaves the port as it
        // is: the button keeps showing it, or its prompt.
        if (portName.isNotEmpty())
            midiPortName = portName;
    }

    midiProcessor->setMidiPort (portName);
    return accepted;
}

juce::String LarkspurAudioProcessor::getMidiPortName() const
{
    const juce::ScopedLock lock (portNameLock);
    return midiPortName;
}

void LarkspurAudioProcessor::chooseMidiPort (const juce::String& name)
{
    {
        const juce::ScopedLock lock (portNameLock);
        parameters.state.getOrCreateChildWithName (midiPortType, nullptr)
            .setProperty (nameOfMidiPort, name, nullptr);
        midiPortName = name;
    }
    midiProcessor->setMidiPort (name);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LarkspurAudioProcessor();
}
