// The median of a sample: the middle value, or the mean of the two middle
// ones when the sample has an even number of values; 0 for none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quobs::recording {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  const size_t mid = v.size() / 2;
  const auto at = v.begin() + static_cast<std::ptrdiff_t>(mid);
  std::nth_element(v.begin(), at, v.end());
  const double hi = *at;
  if (v.size() % 2 != 0) return hi;
  return (*std::max_element(v.begin(), at) + hi) / 2;
}

}  // namespace quobs::recording
