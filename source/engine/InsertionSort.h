#pragma once

#include <iterator>
#include <utility>

namespace Quorvane
{
// Stable and allocation-free, for the handful of points a model holds: equal keys keep their
// order, so a sorted list reads back in the order it was written.
template <typename Iterator, typename Less>
void insertionSort (Iterator first, Iterator last, Less less) noexcept
{
    if (first == last)
        return;

    for (auto i = std::next (first); i != last; ++i)
    {
        auto item = std::move (*i);
        auto j = i;

        for (; j != first && less (item, *std::prev (j)); --j)
            *j = std::move (*std::prev (j));

        *j = std::move (item);
    }
}
} // namespace Quorvane
