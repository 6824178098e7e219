#include "EditHistory.h"

#include <cmath>
#include <limits>

namespace Quorvane
{
// Settings before and after a change; performing applies after, undoing before.
class EditHistory::SettingsStep : public juce::UndoableAction
{
public:
    SettingsStep (EditHistory& owner, Settings settingsBefore, Settings settingsAfter, bool alreadyDone)
        : history (owner), before (std::move (settingsBefore)), after (std::move (settingsAfter)), done (alreadyDone)
    {
    }

    bool perform() override
    {
        // The first perform records a change the window has already made.
        if (std::exchange (done, false))
            return true;
        history.apply (after, before);
        return true;
    }

    bool undo() override
    {
        history.apply (before, after);
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    EditHistory& history;
    Settings before, after;
    bool done;
};

// A flip of the A/B slots is its own inverse.
class EditHistory::FlipStep : public juce::UndoableAction
{
public:
    explicit FlipStep (EditHistory& owner) : history (owner) {}
    bool perform() override { history.flipSlots(); return true; }
    bool undo() override { history.flipSlots(); return true; }
    int getSizeInUnits() override { return 1; }

private:
    EditHistory& history;
};

class EditHistory::CopyStep : public juce::UndoableAction
{
public:
    explicit CopyStep (EditHistory& owner) : history (owner) {}

    bool perform() override
    {
        previous = history.otherSlot;
        history.otherSlot = history.compareValues();
        return true;
    }

    bool undo() override
    {
        history.otherSlot = previous;
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    EditHistory& history;
    std::optional<std::vector<float>> previous;
};

//==============================================================================
EditHistory::EditHistory (juce::AudioProcessor& processorToWatch, std::function<juce::ValueTree()> shapes,
                          std::function<void (const juce::ValueTree&)> setShapes)
    : processor (processorToWatch),
      readShapes (std::move (shapes)),
      writeShapes (std::move (setShapes))
{
    const auto& parameters = processor.getParameters();
    valueAtGestureStart.assign ((size_t) parameters.size(), std::numeric_limits<float>::quiet_NaN());
    for (auto* parameter : parameters)
        parameter->addListener (this);
}

EditHistory::~EditHistory()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void EditHistory::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Gestures come from editors on the message thread; anything else is not an edit.
    if (applying || ! juce::MessageManager::existsAndIsCurrentThread()
        || parameterIndex < 0 || parameterIndex >= (int) valueAtGestureStart.size())
        return;

    auto* parameter = processor.getParameters()[parameterIndex];
    auto& start = valueAtGestureStart[(size_t) parameterIndex];

    if (gestureIsStarting)
    {
        start = parameter->getValue();
        return;
    }

    if (std::isnan (start))
        return;

    const auto before = std::exchange (start, std::numeric_limits<float>::quiet_NaN());
    const auto after = parameter->getValue();
    if (after == before)
        return;

    auto settingsBefore = capture (false);
    auto settingsAfter = settingsBefore;
    settingsBefore.values[(size_t) parameterIndex] = before;
    perform (new SettingsStep (*this, std::move (settingsBefore), std::move (settingsAfter), true),
             parameter->getName (64));
}

EditHistory::Settings EditHistory::capture (bool withShapes) const
{
    Settings settings;
    for (auto* parameter : processor.getParameters())
        settings.values.push_back (parameter->getValue());
    if (withShapes && readShapes)
        settings.shapes = readShapes().createCopy();
    return settings;
}

void EditHistory::setParameters (const std::vector<float>& values, const std::function<bool (int)>& leaveAlone)
{
    const juce::ScopedValueSetter<bool> quiet (applying, true);
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size() && i < (int) values.size(); ++i)
    {
        auto* parameter = parameters[i];
        const auto value = values[(size_t) i];
        if (leaveAlone (i) || parameter->getValue() == value)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
}

void EditHistory::apply (const Settings& target, const Settings& other)
{
    const juce::ScopedValueSetter<bool> quiet (applying, true);
    setParameters (target.values, [&] (int i)
                   { return i >= (int) other.values.size() || target.values[(size_t) i] == other.values[(size_t) i]; });

    if (target.shapes.isValid() && writeShapes && ! target.shapes.isEquivalentTo (other.shapes))
        writeShapes (target.shapes);
}

void EditHistory::perform (juce::UndoableAction* step, const juce::String& name)
{
    undoManager.beginNewTransaction (name);
    undoManager.perform (step, name);
    // Each step is a transaction of its own, whatever comes next.
    undoManager.beginNewTransaction();
    changed();
}

bool EditHistory::undo()
{
    const auto undone = undoManager.undo();
    changed();
    return undone;
}

bool EditHistory::redo()
{
    const auto redone = undoManager.redo();
    changed();
    return redone;
}

void EditHistory::clear()
{
    undoManager.clearUndoHistory();
    std::fill (valueAtGestureStart.begin(), valueAtGestureStart.end(), std::numeric_limits<float>::quiet_NaN());
    shapesAtEditStart = {};
    otherSlot.reset();
    showingB = false;
    changed();
}

void EditHistory::changed()
{
    if (onChanged)
        onChanged();
}

void EditHistory::recordAsOneStep (const juce::String& name, const std::function<void()>& change)
{
    auto before = capture (true);
    {
        const juce::ScopedValueSetter<bool> quiet (applying, true);
        change();
    }
    auto after = capture (true);
    if (before.values == after.values && before.shapes.isEquivalentTo (after.shapes))
        return;

    perform (new SettingsStep (*this, std::move (before), std::move (after), true), name);
}

void EditHistory::beginShapeEdit()
{
    if (readShapes)
        shapesAtEditStart = readShapes().createCopy();
}

void EditHistory::endShapeEdit()
{
    if (! shapesAtEditStart.isValid() || ! readShapes)
        return;

    Settings before, after;
    before.values = after.values = capture (false).values;
    before.shapes = std::exchange (shapesAtEditStart, {});
    after.shapes = readShapes().createCopy();
    if (before.shapes.isEquivalentTo (after.shapes))
        return;

    perform (new SettingsStep (*this, std::move (before), std::move (after), true), "Spectral shape");
}

//==============================================================================
std::vector<float> EditHistory::compareValues() const
{
    return capture (false).values;
}

void EditHistory::flipSlots()
{
    auto shown = compareValues();
    if (otherSlot)
    {
        const auto& parameters = processor.getParameters();
        setParameters (*otherSlot, [&] (int i) { return excludedFromCompare && excludedFromCompare (*parameters[i]); });
    }
    otherSlot = std::move (shown);
    showingB = ! showingB;
}

void EditHistory::flipCompare()
{
    perform (new FlipStep (*this), showingB ? "Show A" : "Show B");
}

void EditHistory::copyToOtherSlot()
{
    perform (new CopyStep (*this), showingB ? "Copy B to A" : "Copy A to B");
}
} // namespace Quorvane
