/*
 * Lets tests act on a real X11 desktop by calling Xlib directly and by running command-line tools
 * as child processes. The focus, wake and window-manager queries each open a short-lived
 * connection and close it again, while plain windows share one connection that stays open between
 * calls. A window manager session starts openbox, polls the root window until a manager announces
 * itself, and ends the process on destruction.
 */
#include "DesktopSession.h"

#include <thread>

// Last: Xlib's macros (None, Bool, Status) would clash with JUCE's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
// Relies on the exit code of "which", so a tool counts as absent too if "which" cannot start or
// takes over five seconds.
bool onPath (const juce::String& tool)
{
    juce::ChildProcess which;
    return which.start (juce::StringArray{"which", tool}) && which.waitForProcessToFinish (5000) &&
           which.getExitCode() == 0;
}
} // namespace

bool displayAvailable()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

unsigned long focusedXWindow()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    XCloseDisplay (display);
    return focus;
}

namespace
{
/** The connection that owns the plain windows: they live as long as it stays open. */
Display* plainWindowsDisplay()
{
    // Opened on the first call only; a failed open is remembered as null and not retried.
    static Display* display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

// Returns 0 without a display. Otherwise it polls up to 200 times at 10 ms, about two seconds, and
// then returns the window even if it never became viewable.
unsigned long openPlainXWindow (int x, int y, int width, int height)
{
    auto* display = plainWindowsDisplay();
    if (display == nullptr)
        return 0;
    const auto root = DefaultRootWindow (display);
    const auto window = XCreateSimpleWindow (display, root, x, y, (unsigned int)width,
                                             (unsigned int)height, 0, 0, 0x303030);
    XMapWindow (display, window);
    XSync (display, False);
    for (int i = 0; i < 200; ++i) // mapped at once without a window manager; allow for one
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable)
            return window;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return window;
}

void closePlainXWindow (unsigned long window)
{
    if (auto* display = plainWindowsDisplay(); display != nullptr && window != 0)
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }
}

void focusXWindow (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    // The X server answers with a BadMatch error if the window is not viewable, so it must be
    // mapped first.
    XSetInputFocus (display, window, RevertToParent, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
}

void wakeXWindow (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "LARKSPUR_TEST_WAKE", False);
    event.xclient.format = 32;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent (display, window, False, NoEventMask, &event);
    XCloseDisplay (display);
}

bool windowManagerIsRunning()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const auto status =
        XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                            &type, &format, &items, &after, &data);
    // A missing property also yields Success, with zero items, so the count decides.
    const bool running = status == Success && items == 1;
    if (data != nullptr)
        XFree (data);
    XCloseDisplay (display);
    return running;
}

bool WindowManagerSession::toolsAvailable()
{
    return onPath ("openbox") && onPath ("xdotool");
}

bool WindowManagerSession::start()
{
    // Stream flags of 0 capture no output, so the long-running process cannot stall on an unread
    // pipe.
    if (!windowManager.start (juce::StringArray{"openbox", "--sm-disable"}, 0))
        return false;
    // 100 tries at 50 ms give the manager roughly five seconds.
    for (int i = 0; i < 100 && !started; ++i)
    {
        started = windowManagerIsRunning();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return started;
}

WindowManagerSession::~WindowManagerSession()
{
    if (windowManager.isRunning())
        windowManager.kill();
    windowManager.waitForProcessToFinish (2000);
}

// True only if the command exits with code 0 within ten seconds.
bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray (arguments);
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (10000) &&
           process.getExitCode() == 0;
}
