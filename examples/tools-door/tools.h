#pragma once

// The tools the door shows, one file each; the menu lists them in this order.

// Each shows its tool to the caller and returns to the menu.
using ToolShow = void (*)();

struct ToolEntry {
  char key;           // the menu's hotkey, an upper-case letter or a digit
  const char* title;  // the menu's line for it
  ToolShow show;
};

void ShowLightbar();  // lightbar_tool.cc
void ShowWindows();   // windows_tool.cc
