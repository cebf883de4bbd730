#pragma once

#include "model/Settings.h"
#include "plugin/PluginProcessor.h"
#include "plugin/UserEdit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace Larkspur
{
/** The editor's one way to read and change the settings of its processor. A read is a
    parameter's plain value; a change is a set of edits, made as one host gesture (the editor's
    history keeps each gesture as one undo step), after which the grid rows refresh their
    layout. Cheap to make: it holds only the processor. */
class EditorModel
{
public:
    explicit EditorModel (LarkspurAudioProcessor& processor);

    /** A parameter's plain value by stem (StemIndex), grid and step (-1 where its scope has
        none). */
    int valueOf (int stem, int grid = -1, int step = -1) const;
    int operator[] (const ParameterRef& ref) const;
    /** Every parameter's value now (the settings that are not parameters at their defaults). */
    Settings settings() const;

    /** Sets every edit's parameter inside one change gesture (or inside the gesture the caller
        holds open on them), then tells the rows to refresh. */
    void apply (const SettingEdits& edits, bool insideOpenGesture = false) const;
    /** A gesture held open on the edits' parameters, for a control dragged through many
        values or pressed until its release. */
    GestureScope beginGesture (const SettingEdits& edits) const;
    /** The parameters the edits set. */
    std::vector<juce::RangedAudioParameter*> parametersOf (const SettingEdits& edits) const;

    /** The grid setting of stem, at value in every grid. */
    static SettingEdits inEveryGrid (int stem, int value);
    /** Every parameter a reset sets back, at its default: all but the ones a reset keeps (the
        built-in synth, which a reset should neither silence nor wake). */
    static SettingEdits defaults();

private:
    LarkspurAudioProcessor& processor;
};
} // namespace Larkspur
