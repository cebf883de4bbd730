#include "engine/TransportReader.h"

void TransportReader::beginBlock (
    const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostPosition)
{
    if (hostPosition.hasValue())
    {
        everReported = true;
        // A reported position always wins, which is also how a relocation arrives; a report
        // without a musical position keeps counting from where the transport is.
        const auto hostPpq = hostPosition->getPpqPosition();
        anchorPpq = hostPpq.hasValue() ? *hostPpq : countedPpq();
        samplesSinceAnchor = 0;

        playing = hostPosition->getIsPlaying();
        if (const auto bpm = hostPosition->getBpm(); bpm.hasValue())
            tempo = *bpm;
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
    if (!(newSampleRate > 0.0) || newSampleRate == sampleRate)
        return;
    anchorPpq = countedPpq();
    samplesSinceAnchor = 0;
    sampleRate = newSampleRate;
}

double TransportReader::countedPpq() const
{
    // Written as a host computes a position from its sample count, so that counting on from a
    // report at 0 gives the very values a host reporting every block would.
    if (samplesSinceAnchor == 0 || !(tempo > 0.0) || !std::isfinite (tempo))
        return anchorPpq;
    return anchorPpq + (double)samplesSinceAnchor * tempo / 60.0 / sampleRate;
}
