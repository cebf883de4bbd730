#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Collects every repaint request that reaches a component from itself or its descendants, in
    the component's own coordinates, and otherwise paints it as usual. JUCE hands a component's
    repaint requests to its cached image before passing them to the parent, so this needs no
    window: the component only has to be visible. */
class EditorRepaintRecorder final : public juce::CachedComponentImage
{
public:
    explicit EditorRepaintRecorder (juce::Component& componentToWatch)
        : owner (componentToWatch)
    {
    }

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }

    bool invalidateAll() override
    {
        record (owner.getLocalBounds());
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        record (area);
        return true;
    }

    void releaseResources() override {}

    /** The areas asked for since the last call, merged, and forgets all requests. */
    juce::RectangleList<int> take()
    {
        auto taken = areas;
        areas.clear();
        requestedPixels = 0;
        requests = 0;
        return taken;
    }

    /** The pixels of all requests since the last take(), overlaps counted each time. */
    juce::int64 getRequestedPixels() const { return requestedPixels; }
    /** How many requests there were since the last take(). */
    int getNumRequests() const { return requests; }

private:
    void record (juce::Rectangle<int> area)
    {
        area = area.getIntersection (owner.getLocalBounds());
        if (area.isEmpty())
            return;
        areas.add (area);
        ++requests;
        requestedPixels += (juce::int64)area.getWidth() * area.getHeight();
    }

    juce::Component& owner;
    juce::RectangleList<int> areas;
    juce::int64 requestedPixels = 0;
    int requests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorRepaintRecorder)
};
