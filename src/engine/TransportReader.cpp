#include "engine/TransportReader.h"

#include "engine/ExactlyEqual.h"

namespace
{
// A musical position beyond this (58 days at 120 BPM) is a host's garbage, not a song: there,
// a double no longer resolves one sample, and every sample would read as a bar line.
constexpr double maxPlausiblePpq = 1.0e7;

bool isPlausiblePpq (double ppq)
{
    return std::isfinite (ppq) && std::abs (ppq) <= maxPlausiblePpq;
}
} // namespace

double TransportReader::musicalTempo (double bpm)
{
    // No tempo at all (0, negative, NaN, infinite) stays as it is: the sequencer freezes.
    if (!(bpm > 0.0) || !std::isfinite (bpm))
        return bpm;
    return juce::jlimit (minTempo, maxTempo, bpm);
}

void TransportReader::beginBlock (
    const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostPosition)
{
    if (hostPosition.hasValue())
    {
        // A reported position always wins, which is also how a relocation arrives.
        auto hostPpq = hostPosition->getPpqPosition();
        if (hostPpq.hasValue() && !isPlausiblePpq (*hostPpq))
            hostPpq = {}; // read as no musical position at all
        const auto hostSample = hostPosition->getTimeInSamples();
        const auto reportedTempo = musicalTempo (hostPosition->getBpm().orFallback (tempo));
        if (hostPpq.hasValue())
            anchorPpq = isRoundingOfTheCount (*hostPpq, *hostPosition) ? countedPpq() : *hostPpq;
        else if (hostSample.hasValue())
            anchorPpq = ppqForSamplePosition (*hostSample, reportedTempo);
        else
            anchorPpq = countedPpq();
        if (!isPlausiblePpq (anchorPpq))
            anchorPpq = isPlausiblePpq (countedPpq()) ? countedPpq() : 0.0;

        anchorSampleKnown = hostSample.hasValue() || anchorSampleKnown;
        anchorSample = hostSample.hasValue() ? *hostSample : anchorSample + samplesSinceAnchor;
        samplesSinceAnchor = 0;
        everReported = true;

        playing = hostPosition->getIsPlaying();
        if (hostPosition->getBpm().hasValue())
            tempo = reportedTempo;
    }

    ppq = countedPpq();
}

void TransportReader::endBlock (int numSamples)
{
    if (playing && numSamples > 0)
        samplesSinceAnchor += numSamples;
}

void TransportReader::setSampleRate (double newSampleRate)
{
    if (!(newSampleRate > 0.0) || Larkspur::exactlyEqual (newSampleRate, sampleRate))
        return;
    anchorPpq = countedPpq();
    samplesSinceAnchor = 0;
    sampleRate = newSampleRate;
}

bool TransportReader::isRoundingOfTheCount (double hostPpq,
                                            const juce::AudioPlayHead::PositionInfo& report) const
{
    // Hosts round their musical position (Ardour to a tick, 1/1920 of a beat, some 12 samples),
    // so a report a little behind the count would read as a jump back, and a bar line, at
    // every block. While the transport rolls on at one tempo, a report this close to the count
    // is the count. So is one repeated after a block of no samples, which moved nothing.
    constexpr double maxRoundingSamples = 64.0;
    if (!playing || !report.getIsPlaying() ||
        !Larkspur::exactlyEqual (musicalTempo (report.getBpm().orFallback (tempo)), tempo) ||
        !(tempo > 0.0))
        return false;
    const double samplesPerQuarter = sampleRate * 60.0 / tempo;
    return std::abs (hostPpq - countedPpq()) * samplesPerQuarter <= maxRoundingSamples;
}

double TransportReader::ppqForSamplePosition (juce::int64 hostSample, double reportedTempo) const
{
    if (hostSample == 0)
        return 0.0; // the session's start

    if (!everReported || !anchorSampleKnown)
        return (double)hostSample * reportedTempo / 60.0 / sampleRate; // that tempo from 0

    // Where counting on predicts it: the transport simply rolled on. Elsewhere: a jump, taken
    // at the tempo in force.
    const auto predicted = anchorSample + samplesSinceAnchor;
    const auto counted = countedPpq();
    if (hostSample == predicted || !(tempo > 0.0) || !std::isfinite (tempo))
        return counted;
    return counted + (double)(hostSample - predicted) * tempo / 60.0 / sampleRate;
}

double TransportReader::countedPpq() const
{
    // Written as a host computes a position from its sample count, so that counting on from a
    // report at 0 gives the very values a host reporting every block would.
    if (samplesSinceAnchor == 0 || !(tempo > 0.0) || !std::isfinite (tempo))
        return anchorPpq;
    return anchorPpq + (double)samplesSinceAnchor * tempo / 60.0 / sampleRate;
}
