#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Quorvane
{
// The handler of a display that shows and takes no value itself: screen readers get its role,
// its title and a sentence on what it shows.
inline std::unique_ptr<juce::AccessibilityHandler> createDisplayHandler (juce::Component& display, juce::AccessibilityRole role,
                                                                         const juce::String& title, const juce::String& description)
{
    class DisplayHandler : public juce::AccessibilityHandler
    {
    public:
        DisplayHandler (juce::Component& owner, juce::AccessibilityRole displayRole, juce::String displayTitle, juce::String displayDescription)
            : juce::AccessibilityHandler (owner, displayRole),
              titleText (std::move (displayTitle)),
              descriptionText (std::move (displayDescription))
        {
        }

        juce::String getTitle() const override { return titleText; }
        juce::String getDescription() const override { return descriptionText; }

    private:
        juce::String titleText, descriptionText;
    };

    return std::make_unique<DisplayHandler> (display, role, title, description);
}
} // namespace Quorvane
