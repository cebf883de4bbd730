#pragma once

#include <juce_core/juce_core.h>

/** A window manager (openbox) on the test's X display for the life of the object, so that
    windows get the focus as on a musician's desktop: only once the manager hands it over. */
class WindowManagerSession
{
public:
    WindowManagerSession() = default;
    ~WindowManagerSession();

    /** Whether openbox and xdotool are installed (scripts/install-deps.sh installs them). */
    static bool toolsAvailable();

    /** Starts openbox and waits until it manages the screen; false when it did not. */
    bool start();

private:
    juce::ChildProcess windowManager;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (WindowManagerSession)
};

/** Runs xdotool with these arguments (synthetic X input, to whichever window has the X focus)
    and waits for it; false when it failed. The caller pumps its message loop afterwards: the
    events wait in the X queue meanwhile. */
bool xdotool (const juce::StringArray& arguments);

/** The X window that has the keyboard focus now (where xdotool's keys go), or 0. */
unsigned long focusedXWindow();

/** Opens a plain X window, no window of the framework's (as a plug-in host's own window is),
    mapped at that place and size; returns its id, or 0. */
unsigned long openPlainXWindow (int x, int y, int width, int height);

/** Closes a window openPlainXWindow opened. */
void closePlainXWindow (unsigned long window);

/** Gives the window the X keyboard focus, as a click on it under a window manager does. */
void focusXWindow (unsigned long window);

/** Sends the window an event it ignores. JUCE dispatches X events when its connection has new
    data; events that one of its own requests already read in wait for the next, which a test
    that only pumps the message loop never brings. */
void wakeXWindow (unsigned long window);

/** Whether there is an X display to open windows on. */
bool displayAvailable();

/** Whether the display's root window names a running window manager. */
bool windowManagerIsRunning();
