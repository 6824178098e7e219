#include <gtest/gtest.h>

#include "engine/StrictNumber.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace StrictNumber = Quorvane::StrictNumber;

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The same double, bit for bit: tells -0 from 0 and compares NaN with NaN.
bool sameBits (double a, double b)
{
    std::uint64_t x = 0, y = 0;
    std::memcpy (&x, &a, sizeof (a));
    std::memcpy (&y, &b, sizeof (b));
    return x == y;
}

std::string describe (const std::optional<double>& value)
{
    if (! value.has_value())
        return "refused";

    char text[64];
    std::snprintf (text, sizeof (text), "%.17g", *value);
    return text;
}

void expectReading (const std::optional<double>& actual, const std::optional<double>& expected, const std::string& text)
{
    EXPECT_EQ (actual.has_value(), expected.has_value())
        << "\"" << text << "\" read as " << describe (actual) << ", expected " << describe (expected);

    if (actual.has_value() && expected.has_value())
    {
        EXPECT_TRUE (sameBits (*actual, *expected))
            << "\"" << text << "\" read as " << describe (actual) << ", expected " << describe (expected);
    }
}

std::string repeated (char c, int count) { return std::string ((size_t) count, c); }
} // namespace

TEST (StrictNumber, ReadsWholeFiniteDecimalsAndRefusesEverythingElse)
{
    const auto none = std::optional<double>();
    const auto denormalMin = std::numeric_limits<double>::denorm_min();

    const struct
    {
        std::string text;
        std::optional<double> expected;
    } cases[] = {
        // What the framework writes for numbers.
        { "0.5", 0.5 },
        { "10.0", 10.0 },
        { "-50.0", -50.0 },
        { "7.300000190734863", 7.300000190734863 },
        { "9999.9990234375", 9999.9990234375 },
        { "1.788139343261719e-7", 1.788139343261719e-7 },
        { "1.0e6", 1.0e6 },
        { "13", 13.0 },
        // Other decimal forms.
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "007", 7.0 },
        { "2.5E2", 250.0 },
        { "2.5e+2", 250.0 },
        { "25000e-2", 250.0 },
        // Signs: one at most, '+' accepted, nothing between the sign and the digits.
        { "+1.5", 1.5 },
        { "-0", -0.0 },
        { "-0.0e0", -0.0 },
        { "+0", 0.0 },
        { "++1", none },
        { "+-1", none },
        { "-+1", none },
        { "- 1", none },
        { "-", none },
        { "+", none },
        // Blanks around the number, never inside it.
        { " 0.5", 0.5 },
        { "0.5 ", 0.5 },
        { "\t 0.5\r\n", 0.5 },
        { "0 .5", none },
        { "1 5", none },
        { "", none },
        { " ", none },
        // Huge and tiny exponents: beyond the largest double is refused, below the smallest
        // subnormal reads as zero of its sign, subnormals read as themselves.
        { "1e400", none },
        { "-1e400", none },
        { "1.7976931348623157e308", std::numeric_limits<double>::max() },
        { "1.7976931348623159e308", none },
        { "1e-400", 0.0 },
        { "-1e-400", -0.0 },
        { "4.9406564584124654e-324", denormalMin },
        { "3e-324", denormalMin },
        { "2e-324", 0.0 },
        { "2.2250738585072009e-308", 2.2250738585072009e-308 },
        { "1e-310", 1e-310 },
        { "1e" + repeated ('9', 300), none },
        { "1e-" + repeated ('9', 300), 0.0 },
        { "0e" + repeated ('9', 300), 0.0 },
        // Hundreds of digits.
        { "1" + repeated ('0', 300), 1e300 },
        { "1" + repeated ('0', 400), none },
        { "0." + repeated ('0', 400) + "1", 0.0 },
        { "0." + repeated ('0', 400) + "1e500", 1e99 },
        { repeated ('0', 500) + "2.5", 2.5 },
        // The two frequencies of the spectral shapes found by fuzzing.
        { "4" + repeated ('5', 121) + "40.0", 4.5555555555555554e123 },
        { "11000.055555555555555555555555555555555555555E555555555555555555555555555555555555555555555550", none },
        // Not decimals.
        { "0x10", none },
        { "0X1p3", none },
        { "inf", none },
        { "-inf", none },
        { "Infinity", none },
        { "nan", none },
        { "NaN", none },
        { "nan(1)", none },
        // Trailing garbage and other separators.
        { "1,5", none },
        { "1.5.2", none },
        { "250ms", none },
        { "1e", none },
        { "1e+", none },
        { "e5", none },
        { ".", none },
        { ".e1", none },
        { "1e5.5", none },
        { "1\xd9\xa3", none },    // an Arabic-Indic digit after the 1
        { "\xef\xbc\x91", none }, // a full-width 1
        { std::string ("1\0" "5", 3), none },
    };

    for (const auto& c : cases)
    {
        expectReading (StrictNumber::parse (std::string_view (c.text)), c.expected, c.text);

        // A juce::String ends at its first zero byte.
        if (c.text.find ('\0') == std::string::npos)
            expectReading (StrictNumber::parse (juce::String::fromUTF8 (c.text.data(), (int) c.text.size())), c.expected, c.text);
    }
}

// Every number the framework writes into a state block or a preset goes through juce::var as a
// double; the values themselves are floats (parameters, shape points, envelope points). Each such
// text reads back as exactly that float, as the framework's own reading gave it, and the number
// read writes back as the same text, so a restored tree saves the bytes it was restored from.
TEST (StrictNumber, ReadsTheFrameworksTextAsTheFrameworkDid)
{
    juce::Random random (20240611);

    const auto writesBackTheSameText = [] (double value) {
        const auto text = juce::var (value).toString();
        const auto read = StrictNumber::parse (text);
        return read.has_value() && juce::var (*read).toString() == text;
    };

    const auto checkFloat = [&writesBackTheSameText] (float value) {
        const auto text = juce::var ((double) value).toString();
        const auto read = StrictNumber::parse (text);
        ASSERT_TRUE (read.has_value()) << text;
        EXPECT_TRUE (sameBits ((double) (float) *read, (double) value)) << text;
        EXPECT_TRUE (sameBits ((double) (float) text.getDoubleValue(), (double) value)) << text;
        EXPECT_TRUE (writesBackTheSameText ((double) value)) << text;
    };

    for (int i = 0; i < 20000; ++i)
    {
        const auto bits = (std::uint32_t) random.nextInt64();
        float f = 0.0f;
        std::memcpy (&f, &bits, sizeof (f));

        if (std::isfinite (f))
        {
            checkFloat (f);
        }

        // Doubles of any precision settle as well (beyond 1e300 the framework's 16 digits of the
        // largest double read as infinity; no stored value is a double of that size).
        const auto wide = (std::uint64_t) random.nextInt64();
        double d = 0.0;
        std::memcpy (&d, &wide, sizeof (d));

        if (std::abs (d) <= 1e300)
        {
            EXPECT_TRUE (writesBackTheSameText (d)) << juce::var (d).toString();
        }
    }

    for (const auto value : { 0.0f, -0.0f, 1.0f, 0.1f, 0.7f, 200.0f, 9999.999f, 7.3f, 1.788139343261719e-7f, -12.0f,
                              std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::min() })
        checkFloat (value);
}

// Decimals of up to 17 digits whose values stay within the normal doubles, all of which the
// framework's parser reads (it cuts longer ones to 18 digits): both readings give the same double.
// Only the sign of zero may differ: the framework reads "-0" (but not "-0.0") as +0.
TEST (StrictNumber, ReadsShortDecimalsAsTheFrameworkDid)
{
    juce::Random random (77);

    for (int i = 0; i < 20000; ++i)
    {
        auto text = juce::String (random.nextBool() ? "-" : "");
        const auto digits = 1 + random.nextInt (17);
        const auto point = random.nextInt (digits + 1);

        for (int d = 0; d < digits; ++d)
            text << (d == point ? "." : "") << juce::String (random.nextInt (10));

        if (random.nextBool())
            text << "e" << juce::String (random.nextInt (581) - 290);

        const auto read = StrictNumber::parse (text);
        ASSERT_TRUE (read.has_value()) << text;
        const auto before = text.getDoubleValue();
        ASSERT_TRUE (*read == 0.0 ? before == 0.0 : sameBits (*read, before)) << text;
    }
}

TEST (StrictNumber, VarsHoldingNumbersAreReadAsThoseNumbers)
{
    juce::Array<juce::var> array;
    array.add (1);

    const struct
    {
        const char* what;
        juce::var value;
        std::optional<double> expected;
    } cases[] = {
        { "int", 3, 3.0 },
        { "int64", (juce::int64) 1 << 40, 1099511627776.0 },
        { "double", 0.25, 0.25 },
        { "NaN", kNaN, kNaN },
        { "infinity", -kInf, -kInf },
        { "true", true, 1.0 },
        { "false", false, 0.0 },
        { "text", "0.25", 0.25 },
        { "text with a leading plus", "+12", 12.0 },
        { "hexadecimal text", "0x10", std::nullopt },
        { "text beyond a double", "1e400", std::nullopt },
        { "text infinity", "inf", std::nullopt },
        { "empty text", "", std::nullopt },
        { "void", juce::var(), std::nullopt },
        { "array", array, std::nullopt },
    };

    for (const auto& c : cases)
        expectReading (StrictNumber::fromVar (c.value), c.expected, c.what);
}

TEST (StrictNumber, FloatConversionRefusesWhatWouldBeInfinite)
{
    constexpr auto floatMax = std::numeric_limits<float>::max();

    const struct
    {
        double value;
        std::optional<float> expected;
    } cases[] = {
        { 0.5, 0.5f },
        { -0.0, -0.0f },
        { (double) floatMax, floatMax },
        { 0x1.fffffefffffffp127, floatMax }, // just below halfway to 2^128: rounds down
        { -0x1.fffffefffffffp127, -floatMax },
        { 0x1.ffffffp127, std::nullopt },    // halfway: rounds to even, which is infinity
        { 1e300, std::nullopt },
        { -1e39, std::nullopt },
        { kInf, std::nullopt },
        { kNaN, std::nullopt },
        { 1e-310, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto actual = StrictNumber::toFiniteFloat (c.value);
        ASSERT_EQ (actual.has_value(), c.expected.has_value()) << c.value;
        if (actual.has_value())
        {
            EXPECT_EQ (*actual, *c.expected) << c.value;
            EXPECT_EQ (std::signbit (*actual), std::signbit (*c.expected)) << c.value;
        }
    }
}
