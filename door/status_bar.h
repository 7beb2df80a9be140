#pragma once

#include <cstdint>
#include <string>

// What the door writes on the status bar's row besides the bar itself, all
// drawn where the bar is: its two live figures, which the input loop gives
// at each pass, the opening's messages and the blanking at the close.
// Nothing is drawn while the bar is off (StatusRow 0).

// Minutes and two-digit seconds, "3:07".
std::string MinutesSeconds(std::int32_t seconds);
// The keyboard idle figure between "KP:" and "TL:"; under a warning in its
// warning colour, otherwise "0:00" for the first 15 seconds.
void DrawIdleFigure(std::int32_t seconds, bool warning);
// The time left, never below zero, filled with blanks to six characters.
void DrawTimeLeftFigure(std::int32_t seconds);
// The time left once none is: "-M:SS" in the time-up colour.
void DrawTimeUpFigure(std::int32_t secondsLeft);

// A message of the door's opening across the whole bar, in its colour.
void ShowOnStatusBar(const std::string& text);
// The bar's row, and the information line's above a bar on row 25, blanked
// in light grey on black as the door closes.
void ClearStatusBar();
