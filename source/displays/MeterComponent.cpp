/*
 * Polls valueSource about thirty times a second and turns each value into a smoothed level and a
 * held, decaying peak, repainting only when either changes. Paint draws both from the top down,
 * and the accessibility handler reports the level as a percentage.
 */
#include "MeterComponent.h"

#include "Palette.h"

namespace Quorvane
{
MeterComponent::MeterComponent()
{
    setTitle ("Gain reduction");
    startTimer (kTimerIntervalMs);
}

MeterComponent::~MeterComponent()
{
    stopTimer();
    valueSource = nullptr;
}

void MeterComponent::setColours (juce::Colour background, juce::Colour light, juce::Colour heavy)
{
    backgroundColour = background;
    lightColour = light;
    heavyColour = heavy;
}

void MeterComponent::timerCallback()
{
    if (! valueSource)
        return;

    const auto value = valueSource();
    const auto shownLevel = level;
    const auto shownPeak = peak;

    // A rise is taken at once, while a fall moves 15% of the way per tick: from 1 toward 0 the
    // level reads 0.85, 0.7225 and so on, and passes below 1e-4 after 57 ticks, about 1.9 s.
    level = value > level ? value : 0.85f * level + 0.15f * value;

    // An equal value restarts the hold too, so a steady value keeps the line in place.
    if (value >= peak)
    {
        peak = value;
        holdCounter = kPeakHoldTicks;
    }
    else if (holdCounter > 0)
    {
        --holdCounter;
    }
    else
    {
        // Once the 30 held ticks (about a second at 33 ms) run out, the peak falls 5% a tick.
        peak *= 0.95f;
    }

    // What decays toward nothing reaches it: a bar a ten-thousandth of the meter high draws nothing.
    if (level < 1.0e-4f)
        level = 0.0f;
    if (peak < 1.0e-4f)
        peak = 0.0f;

    // A meter at rest is not painted again.
    if (level != shownLevel || peak != shownPeak)
        repaint();
}

void MeterComponent::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    if (level > 0.05f)
    {
        const auto glow = lightColour.interpolatedWith (heavyColour, level);
        // The glow's alpha is 0.4 × level, capped at 0.25: level 0.5 gives 0.2 (byte 51), and full
        // ducking gives 0.25 (byte 64).
        g.setColour (Palette::withAlphaFraction (glow, juce::jmin (0.25, 0.4 * (double) level)));
        g.fillRoundedRectangle (-2.0f, -2.0f, juce::jmax (width + 4.0f, 0.0f), juce::jmax (height + 4.0f, 0.0f), 4.0f);
    }

    g.setColour (Palette::withAlpha (backgroundColour, 153));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 3.0f);

    if (level > 0.0f)
    {
        // The colour follows level squared, so it stays near the light colour until ducking is
        // deep: level 0.5 sits a quarter of the way to heavy.
        const auto barColour = lightColour.interpolatedWith (heavyColour, level * level);
        const auto innerHeight = juce::jmax (height - 2.0f, 0.0f);
        const auto innerWidth = juce::jmax (width - 2.0f, 0.0f);
        // jmin keeps the bar within the 1-pixel inset if a value above 1 arrives.
        const auto barHeight = juce::jmin (innerHeight, innerHeight * level);

        g.setGradientFill (juce::ColourGradient (barColour, 1.0f, 1.0f,
                                                 Palette::withAlpha (barColour, 178), innerWidth + 1.0f, 1.0f, false));
        g.fillRoundedRectangle (1.0f, 1.0f, innerWidth, barHeight, 2.0f);
    }

    if (peak > 0.01f)
    {
        g.setColour (Palette::withAlpha (heavyColour, 230));
        // In a 102-pixel meter at 0.5, the 2-pixel line spans y 50 to 52, across the end of a bar
        // at the same level (y 51).
        g.fillRect (juce::Rectangle<float> (1.0f, (height - 2.0f) * peak, width - 2.0f, 2.0f));
    }

    g.setColour (Palette::withAlpha (juce::Colours::black, 128));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), 3.0f, 1.0f);
}

std::unique_ptr<juce::AccessibilityHandler> MeterComponent::createAccessibilityHandler()
{
    class LevelValue : public juce::AccessibilityValueInterface
    {
    public:
        explicit LevelValue (const MeterComponent& owner) : meter (owner) {}

        bool isReadOnly() const override { return true; }
        // Reports the level, not the peak: a level of 0.42 reads as 42 %.
        double getCurrentValue() const override { return 100.0 * (double) meter.getLevel(); }
        juce::String getCurrentValueAsString() const override { return juce::String (juce::roundToInt (getCurrentValue())) + " %"; }
        void setValue (double) override {}
        void setValueAsString (const juce::String&) override {}
        AccessibleValueRange getRange() const override { return { { 0.0, 100.0 }, 1.0 }; }

    private:
        const MeterComponent& meter;
    };

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::progressBar, juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<LevelValue> (*this) });
}
} // namespace Quorvane
