#include "TypedValue.h"

#include <cmath>

namespace Quorvane
{
ValueUnit unitOfValueText (const juce::String& valueText)
{
    const auto text = valueText.trimEnd().toLowerCase();
    if (text.endsWith ("%"))
        return ValueUnit::percent;
    if (text.endsWith ("ms"))
        return ValueUnit::milliseconds;
    if (text.endsWith ("db"))
        return ValueUnit::decibels;
    if (text.endsWith ("hz"))
        return ValueUnit::hertz;
    return ValueUnit::none;
}

namespace
{
    // The scale of a unit word typed after the number, or 0 when the control does not take it.
    double unitScale (const juce::String& word, ValueUnit unit)
    {
        if (word.isEmpty())
            return 1.0;

        switch (unit)
        {
            case ValueUnit::percent:
                return word == "%" ? 1.0 : 0.0;
            case ValueUnit::milliseconds:
                return word == "ms" ? 1.0 : (word == "s" ? 1000.0 : 0.0);
            case ValueUnit::decibels:
                return word == "db" ? 1.0 : 0.0;
            case ValueUnit::hertz:
                return word == "hz" ? 1.0 : ((word == "k" || word == "khz") ? 1000.0 : 0.0);
            case ValueUnit::none:
                break;
        }
        return 0.0;
    }
} // namespace

std::optional<double> parseTypedValue (const juce::String& text, ValueUnit unit)
{
    const auto trimmed = text.trim().toLowerCase();

    // The number: sign, digits with at most one decimal point (comma accepted as the point), an
    // optional exponent. Its end is where the unit may begin.
    auto p = trimmed.getCharPointer();
    juce::String number;
    if (*p == '+' || *p == '-')
        number << (juce::juce_wchar) p.getAndAdvance();

    auto digits = 0;
    auto points = 0;
    for (;; ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
        {
            number << (juce::juce_wchar) c;
            ++digits;
        }
        else if ((c == '.' || c == ',') && points == 0)
        {
            number << '.';
            ++points;
        }
        else
        {
            break;
        }
    }

    if (digits == 0)
        return std::nullopt;

    if (*p == 'e' && (juce::CharacterFunctions::isDigit (p[1]) || ((p[1] == '-' || p[1] == '+') && juce::CharacterFunctions::isDigit (p[2]))))
    {
        number << 'e';
        ++p;
        if (*p == '-' || *p == '+')
            number << (juce::juce_wchar) p.getAndAdvance();
        while (juce::CharacterFunctions::isDigit (*p))
            number << (juce::juce_wchar) p.getAndAdvance();
    }

    const auto word = juce::String (p).trim();
    const auto scale = unitScale (word, unit);
    if (scale == 0.0)
        return std::nullopt;

    const auto value = number.getDoubleValue() * scale;
    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}
} // namespace Quorvane
