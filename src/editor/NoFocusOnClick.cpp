/*
 * Walks the tree under the root, switching off click focus and listening to each component, so
 * that a later change of children walks that part again.
 */
#include "editor/NoFocusOnClick.h"

NoFocusOnClick::NoFocusOnClick (juce::Component& root)
{
    apply (root);
}

NoFocusOnClick::~NoFocusOnClick()
{
    for (auto* c : watched)
        c->removeComponentListener (this);
}

void NoFocusOnClick::apply (juce::Component& c)
{
    if (dynamic_cast<juce::TextEditor*> (&c) == nullptr)
        c.setMouseClickGrabsKeyboardFocus (false);
    // A repeated walk meets components already watched; a second entry would survive the single
    // removal in componentBeingDeleted() and leave the destructor a dangling pointer.
    if (watched.addIfNotAlreadyThere (&c))
        c.addComponentListener (this);
    for (auto* child : c.getChildren())
        apply (*child);
}

void NoFocusOnClick::componentChildrenChanged (juce::Component& c)
{
    apply (c);
}

void NoFocusOnClick::componentBeingDeleted (juce::Component& c)
{
    c.removeComponentListener (this);
    watched.removeFirstMatchingValue (&c);
}
