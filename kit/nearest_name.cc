#include "kit/nearest_name.h"

#include <algorithm>
#include <string>
#include <vector>

#include "codepage/ascii.h"

namespace {

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string_view NearestName(std::string_view typed, std::span<const std::string_view> names) {
  const std::string name = codepage::AsciiLower(typed);
  std::string_view nearest;
  std::size_t best = std::string::npos;
  for (std::string_view candidate : names) {
    const std::string lower = codepage::AsciiLower(candidate);
    std::size_t distance = EditDistance(name, lower);
    // A name typed in part is meant as the one it begins.
    if (name.size() >= 4 && lower.starts_with(name)) distance = 1;
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  // Farther than a third of the name is a guess, not a slip.
  return best <= std::max<std::size_t>(2, name.size() / 3) ? nearest : std::string_view{};
}

std::string DidYouMean(std::string_view typed, std::span<const std::string_view> options) {
  std::string_view nearest = NearestName(typed, options);
  return nearest.empty() ? std::string() : "; did you mean --" + std::string(nearest) + "?";
}
