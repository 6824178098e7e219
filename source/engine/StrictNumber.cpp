#include "StrictNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace Quorvane
{
namespace StrictNumber
{
namespace
{
    bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    // Far beyond any exponent a double can reach, and beyond any digit count a text can hold, so a
    // saturated sum still has the right sign.
    constexpr std::int64_t kExponentCap = std::int64_t { 1 } << 50;

    // What the grammar check learns about a number: where it lies in the text (a '-' included, a
    // '+' left out, because std::from_chars refuses a '+') and, for values beyond a double's range,
    // whether they are huge or tiny.
    struct Scan
    {
        std::size_t begin = 0, end = 0;
        bool negative = false;

        // The value lies in [10^(decade - 1), 10^decade) when a digit is non-zero.
        std::int64_t decade = 0;
    };

    std::optional<Scan> scan (std::string_view text) noexcept
    {
        Scan result;
        std::size_t i = 0;
        const auto size = text.size();

        while (i < size && isBlank (text[i]))
            ++i;

        result.begin = i;

        if (i < size && (text[i] == '+' || text[i] == '-'))
        {
            result.negative = text[i] == '-';
            ++i;

            if (! result.negative)
                result.begin = i;
        }

        std::int64_t integerDigits = 0, leadingFractionZeros = 0;
        bool seenNonZero = false, anyDigit = false;

        for (; i < size && isDigit (text[i]); ++i)
        {
            anyDigit = true;
            seenNonZero = seenNonZero || text[i] != '0';
            integerDigits += seenNonZero ? 1 : 0;
        }

        if (i < size && text[i] == '.')
        {
            for (++i; i < size && isDigit (text[i]); ++i)
            {
                anyDigit = true;

                if (! seenNonZero && text[i] == '0')
                    ++leadingFractionZeros;
                else
                    seenNonZero = true;
            }
        }

        if (! anyDigit)
            return std::nullopt;

        std::int64_t exponent = 0;

        if (i < size && (text[i] == 'e' || text[i] == 'E'))
        {
            ++i;
            bool negativeExponent = false;

            if (i < size && (text[i] == '+' || text[i] == '-'))
                negativeExponent = text[i++] == '-';

            if (i == size || ! isDigit (text[i]))
                return std::nullopt;

            for (; i < size && isDigit (text[i]); ++i)
                exponent = std::min (kExponentCap, exponent * 10 + (text[i] - '0'));

            exponent = negativeExponent ? -exponent : exponent;
        }

        result.end = i;

        while (i < size && isBlank (text[i]))
            ++i;

        if (i != size)
            return std::nullopt;

        result.decade = (integerDigits > 0 ? integerDigits : -leadingFractionZeros) + exponent;
        return result;
    }
} // namespace

std::optional<double> parse (std::string_view text) noexcept
{
    const auto found = scan (text);
    if (! found.has_value())
        return std::nullopt;

    const auto* first = text.data() + found->begin;
    const auto* last = text.data() + found->end;

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);

    if (end != last)
        return std::nullopt;

    if (error == std::errc())
        return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;

    // Out of range is either beyond the largest double, which has no finite reading, or below the
    // smallest subnormal, which rounds to zero.
    if (error == std::errc::result_out_of_range && found->decade <= 0)
        return found->negative ? -0.0 : 0.0;

    return std::nullopt;
}

std::optional<double> parse (const juce::String& text) noexcept
{
    return parse (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

std::optional<double> fromVar (const juce::var& value) noexcept
{
    if (value.isString())
        return parse (value.toString());

    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return static_cast<double> (value);

    return std::nullopt;
}

std::optional<float> toFiniteFloat (double value) noexcept
{
    // Halfway between the largest float and 2^128: from here on the nearest float is infinity.
    constexpr double firstInfinite = 0x1.ffffffp127;

    if (! (std::abs (value) < firstInfinite))
        return std::nullopt;

    return static_cast<float> (value);
}
} // namespace StrictNumber
} // namespace Quorvane
