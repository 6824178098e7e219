#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace Quorvane
{
// The one reader of numbers written as text by someone else: state blocks, preset files, command
// lines. Such text never goes to the framework's own conversions (juce::var to a number,
// String::getDoubleValue and its kind): they read a leading number and ignore the rest, depend on
// the platform, and overflow a signed integer on long exponents. Numbers read here reach the
// framework as numbers.
//
// Accepted, read in the C locale whatever the process's locale:
//
//     [blanks] [+ or -] digits [. [digits]] [(e or E) [+ or -] digits] [blanks]
//     [blanks] [+ or -] . digits [(e or E) [+ or -] digits] [blanks]
//
// - any number of digits; the value is the decimal rounded to the nearest double (ties to even),
//   so the text the framework writes for a double ("10.0", "7.300000190734863",
//   "1.788139343261719e-7") reads back as exactly that double;
// - blanks are the characters XML counts as white space (space, tab, CR, LF): an attribute that a
//   person padded still reads, and the framework never writes any;
// - a leading '+' is accepted, as XML Schema's decimal and double accept it; one sign at most;
// - a value too small for a double (1e-400) reads as zero of its sign, as strtod reads it; one too
//   large for a double (1e400) is refused.
// Refused: empty text, anything after the number ("250ms", "1,5"), hexadecimal ("0x10"), "inf",
// "nan", a comma as the decimal separator, a sign on its own, an exponent without digits.
namespace StrictNumber
{
    // Any thread. The whole text as a finite double, or nothing.
    std::optional<double> parse (std::string_view text) noexcept;
    std::optional<double> parse (const juce::String& text) noexcept;

    // Any thread. A value from a tree: a number (int, int64, double, bool) as it is, NaN and
    // infinities included; text through parse; anything else (void, arrays, objects, binary data)
    // nothing.
    std::optional<double> fromVar (const juce::var& value) noexcept;

    // Any thread. The float a double rounds to, or nothing when that would be infinite or the double
    // is NaN (converting such a double to float is undefined).
    std::optional<float> toFiniteFloat (double value) noexcept;
} // namespace StrictNumber
} // namespace Quorvane
