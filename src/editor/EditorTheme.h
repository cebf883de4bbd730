#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <string>
#include <vector>

// The editor's colours and captions (also used by the render tool's piano roll, which draws the
// grids in their editor colours). Built once during static initialisation, never modified.

/** One colour per grid: named JUCE colours darkened by 0.4. */
extern const std::array<juce::Colour, 5> colourarray;

/** Note names by pitch class; the editor names MIDI note 60 "C5". */
extern const std::array<std::string, 12> midiNotes;

extern const juce::Colour myTextLabelColour;

/** The greys and accents the controls share, named once for the whole editor (files compiled
    in one batch share one scope, so each file cannot name its own). */
namespace EditorColours
{
inline const juce::Colour lightGrey{0xffd3d3d3};
inline const juce::Colour darkGrey{0xff555555};
inline const juce::Colour orange{0xffffa500};
inline const juce::Colour lightGreen{0xff90ee90};

// The step buttons.
inline const juce::Colour offStep = darkGrey; // also the chance step's crossing lines
inline const juce::Colour onStep{0xffadd8e6}; // its alpha shows the step's velocity
// Every other beat's off steps, so that the row reads in beats.
inline const juce::Colour shadedOffStep{0xff404040};
inline const juce::Colour chanceDot{0xffff0000};
inline const juce::Colour velocityDial{0xff2f4f4f}; // while a drag sets a step's velocity

// The cells of a lane view: a bar under white text, which reads on the bar and off it.
inline const juce::Colour laneBar{0xff4682b4};
inline const juce::Colour laneZeroLine = lightGrey.withAlpha (0.6f);
inline const juce::Colour laneText{0xffffffff};
inline const juce::Colour laneQuietText = lightGrey.withAlpha (0.45f); // the row's chance
// The Gate view's marks of a step whose lanes are set, one per lane (pitch, ratchet, chance,
// condition, nudge, CC): told apart without reading, and apart from the chance step's red dot.
inline const std::array<juce::Colour, 6> laneMarks{orange,
                                                   lightGreen,
                                                   juce::Colour{0xffffd700},
                                                   juce::Colour{0xffee82ee},
                                                   juce::Colour{0xff00ced1},
                                                   juce::Colour{0xffff69b4}};
} // namespace EditorColours

/** The ring around the control that has the keyboard focus. */
extern const juce::Colour focusOutlineColour;

/** The captions above the grid rows' columns, left to right. */
extern const std::vector<std::string> topLabel;
