#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Quorvane
{
// What a typed value may carry after its number.
enum class ValueUnit
{
    none,
    percent,      // "50", "50%", "50 %"
    milliseconds, // "12", "12 ms", "0.5 s"
    decibels,     // "-3", "-3 dB"
    hertz         // "120", "120 Hz", "2.5k", "2.5 kHz"
};

// The unit a control's value text ends with ("%", " ms", " dB", " Hz"); none for anything else.
ValueUnit unitOfValueText (const juce::String& valueText);

// Reads a value typed by the user: a finite number, optionally signed, then nothing, the control's
// unit or a larger unit of the same kind (seconds, kilohertz), spaces and case free. Anything else
// (another unit, letters, an empty text, two numbers) gives nothing, and the caller keeps the old
// value.
std::optional<double> parseTypedValue (const juce::String& text, ValueUnit unit);
} // namespace Quorvane
