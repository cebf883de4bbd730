#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Larkspur
{
/** Tells the editor's history when a user's edit of the settings that are not host parameters
    (the steps' lanes) begins and ends. Those have no change gestures for it to watch, and the
    processor knows nothing of the history, so whoever edits them for the user (the editor's
    model) raises these around the change; edits inside an open one are part of it.
    Message thread only, like the edits it reports. */
class UserEditNotices
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void userEditStarted() = 0;
        virtual void userEditEnded() = 0;
    };

    UserEditNotices() = default;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void editStarted();
    void editEnded();

private:
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (UserEditNotices)
};
} // namespace Larkspur
