#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuorvaneTestSupport
{
// The first component of type ComponentType below parent, depth first, or nullptr. Message thread.
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;
        if (auto* nested = findChild<ComponentType> (*child))
            return nested;
    }
    return nullptr;
}
} // namespace QuorvaneTestSupport
