#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** What larkspur-render does with its arguments: read them, render, write every output and
    say what went wrong. Apart from main() so that it can be run in-process. */
class RenderCommand
{
public:
    /** The exit code: 0 done, 1 the render or an output failed, 2 unusable arguments. */
    static int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);
};
