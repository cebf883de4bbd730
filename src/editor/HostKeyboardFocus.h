#pragma once

#include <memory>

/** Keeps the keyboard focus with a plug-in host on X11. The framework's X11 windows bring
    themselves to the front on every press, which takes the keyboard focus into the plug-in's
    window: the host's keys (Space for its transport, its shortcuts) would then come to an
    editor that does not use them, and go nowhere. This notes the window that has the focus
    while the pointer comes in, and gives the focus back to it after a press. Elsewhere than on
    X11 it does nothing. */
class HostKeyboardFocus
{
public:
    HostKeyboardFocus();
    ~HostKeyboardFocus();

    /** Notes the window that has the focus now, unless it is pluginWindow or one inside it. */
    void rememberUnlessInside (void* pluginWindow);
    /** Gives the focus back to the window noted, if pluginWindow or one inside it has it now. */
    void giveBackFrom (void* pluginWindow);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    unsigned long remembered = 0;

    HostKeyboardFocus (const HostKeyboardFocus&) = delete;
    HostKeyboardFocus& operator= (const HostKeyboardFocus&) = delete;
};
