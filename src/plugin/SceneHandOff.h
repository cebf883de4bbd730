#pragma once

#include "engine/SequencerEngine.h"
#include "model/SceneBank.h"
#include "plugin/HostState.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The message thread's side of the scenes: it holds the eight scenes and the chain, and after
    the engine switched scenes it brings the host parameters to the new scene.

    The hand-off. The engine switches on the audio thread, on the exact sample, and never writes
    a parameter: from the switch sample it plays the new scene from its own copy of the bank (an
    overlay over the live values of the scene's parameters and over the lanes) and reports the
    switch as a generation and a scene. Here, on the message thread (a timer, or a call), the
    report is taken: the scene the host parameters held keeps what they hold now (the user's
    and the host's edits of it) in its copy; then the host parameters are set to the new
    scene's values and "Scene" to the scene, as one host gesture that the editor's undo history
    does not record (isHandingOff()), and the lanes to its lanes; the bank goes to the engine
    and, last, the engine is told that the live values hold that scene. It then drops its
    overlay at its next block: the live values equal the overlay, so nothing it plays changes.
    What the audio thread reads is either the overlay (a whole bank from a triple buffer) or the
    live values, never a scene half-written. Host automation of a scene's parameter that arrives
    between the switch and the hand-off is overwritten by the hand-off and plays from the
    host's next change of it; a change of "Scene" meanwhile is taken once the hand-off is done
    only if it is newer than the hand-off's own write. */
class SceneHandOff final : private juce::Timer
{
public:
    using LiveValues = SequencerEngine::LiveValues;

    SceneHandOff (juce::AudioProcessor& processor, const LiveValues& liveValues,
                  HostState& hostState, SequencerEngine& engine);
    ~SceneHandOff() override;

    /** Takes the engine's latest switch, if there was one since the last call (message thread;
        a timer calls it every few milliseconds). */
    void handOffIfSwitched();
    /** Brings the engine's copy of the playing scene up to date with the host parameters and
        the lanes when they changed (message thread; the timer calls it too): what the engine
        plays if it switches back to this scene before the next hand-off. */
    void publishPlayingScene();

    /** The scene the host parameters show. */
    int playingScene() const;
    /** The scene queued to play at the next resync or bar, or -1 (from the engine). */
    int queuedScene() const;

    /** Every scene, the playing one as the host parameters hold it now. */
    Larkspur::SceneBank bank() const;
    /** The same, and the playing scene's index, taken together. */
    Larkspur::SceneBank bank (int& playing) const;
    Larkspur::Scene scene (int index) const;

    /** Asks for a scene as the user does, through the "Scene" parameter (one gesture). */
    void requestScene (int scene);

    /** Copies a scene over another; into the playing scene, the host parameters take it as one
        gesture. */
    void copyScene (int from, int to);
    /** Sets a scene to the defaults; the playing scene's parameters too, as one gesture. */
    void clearScene (int scene);
    void setChain (const Larkspur::SceneChain& chain);

    /** After a restore: the scenes the state held (its playing scene's pattern is already in
        the host parameters) play from here, with nothing queued. */
    void adopt (const Larkspur::SceneBank& restored, int playing);

    /** True while the hand-off sets the host parameters: a gesture then is no user's edit. */
    bool isHandingOff() const { return handingOff; }

private:
    void timerCallback() override
    {
        handOffIfSwitched();
        publishPlayingScene();
    }
    Larkspur::Settings liveSettings() const;
    void setPlayingSceneTo (const Larkspur::Scene& scene);

    juce::AudioProcessor& processor;
    const LiveValues& liveValues;
    HostState& hostState;
    SequencerEngine& engine;

    // A host may restore its state on a thread of its own: the lock orders it with the message
    // thread's work. It is never held while the host is called (a gesture), nor by the audio
    // thread.
    mutable juce::CriticalSection lock;
    Larkspur::SceneBank scenes; // the playing scene's copy is brought up to date when it matters
    int paramsScene = 0;        // the scene the host parameters hold
    SequencerEngine::SceneSwitch handled;
    juce::uint32 ignoreUpTo = 0; // switches the engine reported before the last restore
    bool handingOff = false;     // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneHandOff)
};
