#pragma once

/** Makes the X atoms a window manager would have made, so that a test can put a window on a
    bare X server (Xvfb) without JUCE failing with BadAtom. Safe to call more than once. */
void prepareBareXServer();
