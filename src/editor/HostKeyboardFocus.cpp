/*
 * Finds out which X window holds the keyboard focus and can hand it back, using Xlib functions
 * looked up at run time and a display connection of its own. rememberUnlessInside stores a focus
 * window outside the plug-in's, and giveBackFrom later returns the focus to it. Both do nothing
 * without an open display, and both make their X calls with errors ignored. On platforms other
 * than Linux and BSD the methods are empty.
 */
#include "editor/HostKeyboardFocus.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>

/** The few Xlib calls needed, looked up in the library the framework loads too: the plug-in
    links no X library of its own. */
struct HostKeyboardFocus::Connection
{
    using Window = unsigned long;
    using ErrorHandler = int (*) (void*, void*);

    /** Runs calls with X errors ignored rather than passed to the host's handler, which may
        end the process: a window noted earlier may be gone. */
    template <typename Calls>
    void ignoringErrors (Calls&& calls) const
    {
        // Errors of requests already sent still reach the previous handler, because this waits for
        // them before the swap.
        sync (display, 0);
        const auto previous = setErrorHandler ([] (void*, void*) { return 0; });
        calls();
        // X reports errors late, and a focus request gets no reply to wait for. Without this
        // second wait, its error could arrive after the host's handler is back.
        sync (display, 0);
        setErrorHandler (previous);
    }

    Connection()
    {
        library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        openDisplay = (void* (*)(const char*))dlsym (library, "XOpenDisplay");
        closeDisplay = (int (*) (void*))dlsym (library, "XCloseDisplay");
        getInputFocus = (int (*) (void*, Window*, int*))dlsym (library, "XGetInputFocus");
        setInputFocus =
            (int (*) (void*, Window, int, unsigned long))dlsym (library, "XSetInputFocus");
        queryTree = (int (*) (void*, Window, Window*, Window*, Window**, unsigned int*))dlsym (
            library, "XQueryTree");
        freeData = (int (*) (void*))dlsym (library, "XFree");
        sync = (int (*) (void*, int))dlsym (library, "XSync");
        setErrorHandler = (ErrorHandler (*) (ErrorHandler))dlsym (library, "XSetErrorHandler");
        // The display is opened only when every function was found, so a non-null display is the
        // one test the callers need before using any of these pointers.
        if (openDisplay != nullptr && closeDisplay != nullptr && getInputFocus != nullptr &&
            setInputFocus != nullptr && queryTree != nullptr && freeData != nullptr &&
            sync != nullptr && setErrorHandler != nullptr)
            display = openDisplay (nullptr);
    }

    ~Connection()
    {
        // The display is closed before the library is unloaded, as closeDisplay points into that
        // library.
        if (display != nullptr)
            closeDisplay (display);
        if (library != nullptr)
            dlclose (library);
    }

    Window focus() const
    {
        Window focused = 0;
        int revertTo = 0;
        getInputFocus (display, &focused, &revertTo);
        return focused;
    }

    /** Whether window is inner or one of its ancestors. */
    bool isInside (Window window, Window inner) const
    {
        // Climbs from window towards the root, at most 64 levels. If the focus is in a child of
        // inner, the first pass finds no match and moves to the parent, and the second returns
        // true.
        for (int depth = 0; window > 1 && depth < 64; ++depth) // 0 and 1: none and PointerRoot
        {
            if (window == inner)
                return true;
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (queryTree (display, window, &root, &parent, &children, &count) == 0)
                return false;
            // Xlib allocates the list of children even though only the parent is wanted, so it is
            // freed on each pass.
            if (children != nullptr)
                freeData (children);
            if (parent == root)
                return false;
            window = parent;
        }
        return false;
    }

    void* library = nullptr;
    void* display = nullptr;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*getInputFocus) (void*, Window*, int*) = nullptr;
    int (*setInputFocus) (void*, Window, int, unsigned long) = nullptr;
    int (*queryTree) (void*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*freeData) (void*) = nullptr;
    int (*sync) (void*, int) = nullptr;
    ErrorHandler (*setErrorHandler) (ErrorHandler) = nullptr;
};

HostKeyboardFocus::HostKeyboardFocus()
    : connection (std::make_unique<Connection>())
{
}

HostKeyboardFocus::~HostKeyboardFocus() = default;

void HostKeyboardFocus::rememberUnlessInside (void* pluginWindow)
{
    if (connection->display == nullptr || pluginWindow == nullptr)
        return;
    connection->ignoringErrors (
        [this, pluginWindow]
        {
            const auto focused = connection->focus();
            // With no usable focus window (0 or 1), the one noted before is kept.
            if (focused > 1 && !connection->isInside (focused, (Connection::Window)pluginWindow))
                remembered = focused;
        });
}

void HostKeyboardFocus::giveBackFrom (void* pluginWindow)
{
    if (connection->display == nullptr || pluginWindow == nullptr || remembered == 0)
        return;
    connection->ignoringErrors (
        [this, pluginWindow]
        {
            constexpr int revertToParent = 2;
            // If the focus has already moved elsewhere, it is left there. The noted window is kept
            // for the next press.
            if (connection->isInside (connection->focus(), (Connection::Window)pluginWindow))
                connection->setInputFocus (connection->display, remembered, revertToParent, 0);
        });
}

#else

// Empty but complete, as the unique_ptr member needs a complete type where the destructor is
// defined.
struct HostKeyboardFocus::Connection
{
};

HostKeyboardFocus::HostKeyboardFocus() = default;
HostKeyboardFocus::~HostKeyboardFocus() = default;
void HostKeyboardFocus::rememberUnlessInside (void*) {}
void HostKeyboardFocus::giveBackFrom (void*) {}

#endif
