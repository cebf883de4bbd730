#pragma once

// Include after JUCE's headers: Xlib's macros (None, Bool, Status) would clash with their names.
#include <X11/Xlib.h>

/** JUCE's X11 code sets window properties through atoms that a window manager would have made,
    and fails with BadAtom on a bare X server such as Xvfb. Making them first, on a connection
    kept open so that the server keeps them, stands in for the window manager. */
inline void createWindowManagerAtoms()
{
    static Display* const keeper = []
    {
        auto* display = XOpenDisplay (nullptr);
        if (display != nullptr)
            for (const char* name :
                 {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                  "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                  "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                  "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                  "_NET_WM_ALLOWED_ACTIONS"})
                XInternAtom (display, name, False);
        return display;
    }();
    (void)keeper;
}
