#pragma once

#include "editor/TitledComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The preset box: a combo box whose menu reports every pick, the entry already shown included,
    so that choosing the shown program applies it again (the plain box only reports changes).
    It shows no entry until a program was applied. */
class PresetBox : public TitledComboBox
{
public:
    PresetBox() = default;
    ~PresetBox() override = default;

    /** Shows the entries with the shown one ticked; the chosen one goes to pick(). */
    void showPopup() override;

    /** Shows entry id and reports it through onPick, whatever was shown before. */
    void pick (int id);

    /** Called with the id of every entry the user picks. */
    std::function<void (int id)> onPick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
