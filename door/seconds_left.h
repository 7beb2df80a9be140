#pragma once

// The session's time left as the session record holds it, in 32 bits. The
// drop file readers that are free to choose (all but DORINFO1.DEF, whose
// 32-bit minutes the DOS door wrapped) and the key loop's charge go through
// these, so a count that does not fit is held at the end of the range it ran
// past rather than wrapped: a time that is used up never comes back as years
// in hand.

#include <cstdint>
#include <string_view>

// A count of seconds, held to the 32-bit range.
std::int32_t HeldSeconds(std::int64_t seconds);

// Whole minutes in seconds: at most 35,791,394 minutes either way, so that
// the seconds stay whole minutes.
std::int32_t SecondsFromMinutes(std::int64_t minutes);

// What a drop file's time left must be, as its refusal says after naming the
// line; the same rule in every drop file.
inline constexpr std::string_view kTimeLeftRule =
    "must be a whole number (0 or less is no time left: the session ends on the time limit at "
    "its first wait)";
