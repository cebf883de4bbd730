#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The host transport as the engine sees it, block by block.

    Hosts do not all report a position for every block: an LV2 host sends one only when the
    transport changes (start, stop, relocation, tempo), and a VST3 host may omit a block's
    context. Between reports the transport counts on by itself from the last one it was given,
    in samples, so that the result does not depend on how often the host reports.

    Some reports carry no musical position, only a sample position (jalv sends its bar and beat
    in a form JUCE's LV2 wrapper does not read). A sample position where counting on predicts
    it continues the count; one elsewhere is a relocation, followed at the known tempo.
    A musical position within a host's rounding of the count is the count, not a jump.

    A host's clock may run at another rate than the one the plug-in was prepared at (a VST3 host
    that never set up its processing): its sample position rolls on block by block while its
    musical position advances by less or more than the count. When its reports lie on one line
    at a steady rate, the count follows that rate from then on (the musical position is the
    truth; the bars are the host's) instead of reading every report as a jump. */
class TransportReader
{
public:
    /** Tempi outside this range are taken as its nearest end: beyond it no step length is
        musical, and a few samples' or a few hours' steps would only cost time and memory. */
    static constexpr double minTempo = 1.0, maxTempo = 1000.0;

    /** A host's tempo as the sequencer plays it. */
    static double musicalTempo (double bpm);

    /** Takes the host's position for the block about to be processed; without one (or without
        a musical position in it), counts on from the last report. */
    void beginBlock (const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostPosition);

    /** The block of numSamples has been played. */
    void endBlock (int numSamples);

    /** Counting restarts from the current position, so that samples counted at the old rate
        are not converted at the new one. */
    void setSampleRate (double newSampleRate);

    double getPpq() const { return ppq; }
    /** The rate of the host's clock, in samples per second of its musical position: the rate
        the reader was given, unless the host's reports show another. */
    double getClockRate() const { return clockRate; }
    double getTempo() const { return tempo; }
    bool isPlaying() const { return playing; }

    /** Whether any host position has arrived since the reader was made. */
    bool hasPosition() const { return everReported; }

private:
    double countedPpq() const;
    double ppqForSamplePosition (juce::int64 hostSample, double reportedTempo) const;
    bool isRoundingOfTheCount (double hostPpq,
                               const juce::AudioPlayHead::PositionInfo& report) const;
    bool rollsOnAtAnotherRate (double hostPpq, juce::int64 hostSample);
    bool continuesTheRun (double hostPpq, juce::int64 hostSample,
                          const juce::AudioPlayHead::PositionInfo& report) const;
    double anchorForReport (double hostPpq, const juce::AudioPlayHead::PositionInfo& report);

    double sampleRate = 44100.0;
    double clockRate = 44100.0; // the host's clock, as its reports show it
    // Where the host's present run began (its start, a jump, a new tempo), a report within it
    // and its last report, in its own musical and sample positions: the line its reports are
    // checked against.
    struct Report
    {
        double ppq = 0.0;
        juce::int64 sample = 0;
        bool known = false;
    };
    Report runStart, midReport, lastReport; // midReport: a quarter to half way through the run
    double anchorPpq = 0.0;             // the last position the host reported
    juce::int64 samplesSinceAnchor = 0; // played since then, while rolling
    juce::int64 anchorSample = 0;       // the host's sample position at the anchor
    bool anchorSampleKnown = false;
    double ppq = 0.0;
    double tempo = 120.0;
    bool playing = false;
    bool everReported = false;

    JUCE_LEAK_DETECTOR (TransportReader)
};
