/*
 * Computes the distance from a table filled row by row, of which three rows are enough because a
 * swap reaches back two.
 */
#include "doctor/spelling.h"

#include <algorithm>
#include <vector>

namespace kormo {

std::size_t EditDistance(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // Three rows of the table: two back, one back, this one.
  std::vector<std::size_t> before(m + 1), previous(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // After both swaps `row` holds the oldest values; they need no clearing, since the next pass
    // writes its cells before reading them.
    before.swap(previous);
    previous.swap(row);
  }
  return previous[m];
}

}  // namespace kormo
