#include "editor/EditorTheme.h"

// Written out rather than computed from juce::Colours so that the table does not
// depend on the order in which static objects of other translation units are built.
const std::array<juce::Colour, 5> colourarray{juce::Colour (0xFFB60000), juce::Colour (0xFF66AA66),
                                              juce::Colour (0xFFB6B600), juce::Colour (0xFFB600B6),
                                              juce::Colour (0xFF7B9AA4)};

const std::array<std::string, 12> midiNotes{"C",  "C#", "D",  "D#", "E",  "F",
                                            "F#", "G",  "G#", "A",  "A#", "B"};

const juce::Colour myTextLabelColour (0xFFF5DEB3);

const juce::Colour focusOutlineColour (0xFFFFFFFF);

const std::vector<std::string> topLabel{"midi in", "Octave",   "G R I D S", "#Grid",
                                        "Speed",   "Duration", "Vel",       "Event",
                                        "Shuffle", "Delay",    "Chan",      "Note Satellite"};
