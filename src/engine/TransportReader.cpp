#include "engine/TransportReader.h"

#include "model/ExactlyEqual.h"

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
            anchorPpq = anchorForReport (*hostPpq, *hostPosition);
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
    clockRate = newSampleRate; // until the host's reports show otherwise
    runStart.known = midReport.known = lastReport.known = false;
}

double TransportReader::anchorForReport (double hostPpq,
                                         const juce::AudioPlayHead::PositionInfo& report)
{
    const auto hostSample = report.getTimeInSamples();
    if (!hostSample.hasValue())
    {
        runStart.known = midReport.known = lastReport.known = false;
        return isRoundingOfTheCount (hostPpq, report) ? countedPpq() : hostPpq;
    }

    const bool continues = continuesTheRun (hostPpq, *hostSample, report);
    if (!continues)
    {
        runStart = midReport = {hostPpq, *hostSample, true}; // a start, a jump or a new tempo
    }
    else if (lastReport.sample - runStart.sample >= 2 * (midReport.sample - runStart.sample))
    {
        midReport = lastReport;
    }

    double anchor = hostPpq;
    const double counted = countedPpq(); // at the rate the block was played at
    if (isRoundingOfTheCount (hostPpq, report))
    {
        anchor = counted;
    }
    else if (continues &&
             (midReport.sample <= runStart.sample || rollsOnAtAnotherRate (hostPpq, *hostSample)))
    {
        // The host's clock runs at another rate (or, this early in a run, may). Never back: a
        // position counted already is not played again, and its bar line is not counted twice.
        // A count that ran ahead stays ahead by what it ran, no more than a rounding and two
        // blocks; one behind catches up.
        anchor = juce::jmax (hostPpq, counted);
    }
    lastReport = {hostPpq, *hostSample, true};
    return anchor;
}

bool TransportReader::continuesTheRun (double hostPpq, juce::int64 hostSample,
                                       const juce::AudioPlayHead::PositionInfo& report) const
{
    // Rolling on at one tempo: the samples as counted, the musical position onwards.
    return playing && report.getIsPlaying() && runStart.known && lastReport.known &&
           anchorSampleKnown && hostSample == anchorSample + samplesSinceAnchor &&
           hostPpq >= lastReport.ppq &&
           Larkspur::exactlyEqual (musicalTempo (report.getBpm().orFallback (tempo)), tempo);
}

bool TransportReader::rollsOnAtAnotherRate (double hostPpq, juce::int64 hostSample)
{
    // The run continues (the samples rolled on exactly as counted, at the same tempo), yet the
    // musical position is off by more than a rounding: the host's clock runs at another rate.
    // It is taken only when the run's start, a report well inside it, the last report and this
    // one lie on one line, and at a rate a host may run at; anything else is a jump.
    if (!(tempo > 0.0) || !std::isfinite (tempo) || midReport.sample <= runStart.sample)
        return false;

    const auto samples = (double)(hostSample - runStart.sample);
    const double quarters = hostPpq - runStart.ppq;
    if (!(quarters > 0.0))
        return false;
    const double rate = samples * tempo / 60.0 / quarters;
    constexpr double maxRatio = 8.0;
    if (!(rate > sampleRate / maxRatio && rate < sampleRate * maxRatio))
        return false;

    auto onTheLine = [&] (const Report& r)
    {
        constexpr double maxRoundingSamples = 64.0;
        const double ppqThere =
            runStart.ppq + (double)(r.sample - runStart.sample) * tempo / 60.0 / rate;
        return std::abs (r.ppq - ppqThere) * rate * 60.0 / tempo <= maxRoundingSamples;
    };
    if (!onTheLine (midReport) || !onTheLine (lastReport))
        return false;

    clockRate = rate;
    return true;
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
    const double samplesPerQuarter = clockRate * 60.0 / tempo;
    return std::abs (hostPpq - countedPpq()) * samplesPerQuarter <= maxRoundingSamples;
}

double TransportReader::ppqForSamplePosition (juce::int64 hostSample, double reportedTempo) const
{
    if (hostSample == 0)
        return 0.0; // the session's start

    if (!everReported || !anchorSampleKnown)
        return (double)hostSample * reportedTempo / 60.0 / clockRate; // that tempo from 0

    // Where counting on predicts it: the transport simply rolled on. Elsewhere: a jump, taken
    // at the tempo in force.
    const auto predicted = anchorSample + samplesSinceAnchor;
    const auto counted = countedPpq();
    if (hostSample == predicted || !(tempo > 0.0) || !std::isfinite (tempo))
        return counted;
    return counted + (double)(hostSample - predicted) * tempo / 60.0 / clockRate;
}

double TransportReader::countedPpq() const
{
    // Written as a host computes a position from its sample count, so that counting on from a
    // report at 0 gives the very values a host reporting every block would.
    if (samplesSinceAnchor == 0 || !(tempo > 0.0) || !std::isfinite (tempo))
        return anchorPpq;
    return anchorPpq + (double)samplesSinceAnchor * tempo / 60.0 / clockRate;
}
