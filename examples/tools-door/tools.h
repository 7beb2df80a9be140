#pragma once

// The tools the door shows, one file each; the menu lists them in this order.

// Each shows its tool to the caller and returns to the menu.
using ToolShow = void (*)();

struct ToolEntry {
  char key;           // the menu's hotkey, an upper-case letter or a digit
  const char* title;  // the menu's line for it
  ToolShow show;
};

// lightbar_tool.cc: a lightbar menu.
void ShowLightbar();

// windows_tool.cc: windows that give back what was under them.
void ShowWindows();

// editor_tool.cc: the message editor.
void ShowEditor();

// page_tool.cc: paging the sysop, and the chat that answers it.
void ShowPage();

// shared_tool.cc: a counter that every node adds to, and node messages.
void ShowSharedData();

// transfer_tool.cc: a file transfer, another program on the caller's line.
void ShowTransfer();
