#pragma once

namespace Quorvane
{
// Number of sidechain trigger inputs. Everything that deals with inputs loops over this count.
inline constexpr int kNumTriggerInputs = 1;
} // namespace Quorvane
