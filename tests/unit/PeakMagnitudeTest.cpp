#include "engine/PeakMagnitude.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>
#include <vector>

namespace Quorvane
{
namespace
{
// The vector maxima must give exactly the running maximum taken one sample at a time, whatever
// the length (whole groups of eight and the rest) and wherever NaNs, infinities and negative
// zeros fall.
TEST (PeakMagnitude, EqualsTheSampleBySampleRunningMaximum)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    juce::Random random (17);

    for (int length = 0; length <= 40; ++length)
    {
        for (int trial = 0; trial < 20; ++trial)
        {
            std::vector<float> values ((size_t) length);

            for (auto& v : values)
            {
                const auto pick = random.nextInt (12);
                v = pick == 0 ? nan : pick == 1 ? -0.0f : pick == 2 && trial == 0 ? -inf : random.nextFloat() * 4.0f - 2.0f;
            }

            auto expectedPeak = 0.0f;
            auto expectedLargest = 0.0f;

            for (const auto v : values)
            {
                expectedPeak = expectedPeak < std::abs (v) ? std::abs (v) : expectedPeak;
                expectedLargest = expectedLargest < v ? v : expectedLargest;
            }

            const auto peak = peakMagnitude (values.data(), length);
            const auto largest = largestValue (values.data(), length);
            ASSERT_EQ (std::memcmp (&peak, &expectedPeak, sizeof (float)), 0) << "length " << length << ", trial " << trial;
            ASSERT_EQ (std::memcmp (&largest, &expectedLargest, sizeof (float)), 0) << "length " << length << ", trial " << trial;
        }
    }
}
} // namespace
} // namespace Quorvane
