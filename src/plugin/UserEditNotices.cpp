#include "plugin/UserEditNotices.h"

#include <algorithm>

namespace Larkspur
{
void UserEditNotices::addListener (Listener* listener)
{
    if (listener != nullptr &&
        std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void UserEditNotices::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

// By index, so that a listener removed by another's call is not called after it.
void UserEditNotices::editStarted()
{
    for (size_t i = 0; i < listeners.size(); ++i)
        listeners[i]->userEditStarted();
}

void UserEditNotices::editEnded()
{
    for (size_t i = 0; i < listeners.size(); ++i)
        listeners[i]->userEditEnded();
}
} // namespace Larkspur
