#pragma once

#include <cstdint>
#include <string>

// The status bar's two live figures, drawn where the bar itself is drawn;
// the input loop says what they are at each pass. Nothing is drawn while the
// bar is off (StatusRow 0).

// Minutes and two-digit seconds, "3:07".
std::string MinutesSeconds(std::int32_t seconds);
// The keyboard idle figure between "KP:" and "TL:"; under a warning in its
// warning colour, otherwise "0:00" for the first 15 seconds.
void DrawIdleFigure(std::int32_t seconds, bool warning);
// The time left, never below zero, filled with blanks to six characters.
void DrawTimeLeftFigure(std::int32_t seconds);
// The time left once none is: "-M:SS" in the time-up colour.
void DrawTimeUpFigure(std::int32_t secondsLeft);
