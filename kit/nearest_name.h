#pragma once

#include <span>
#include <string>
#include <string_view>

// The name of `names` that `typed` most likely meant, letter case aside: a
// slip of a letter or two, or the start of a long name; empty when none is
// near enough to be more than a guess.
std::string_view NearestName(std::string_view typed, std::span<const std::string_view> names);

// "; did you mean --NAME?" for an option of that name nearest to `typed`
// (given without its "--"), or the empty text when none is near.
std::string DidYouMean(std::string_view typed, std::span<const std::string_view> options);
