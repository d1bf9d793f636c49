// The viewer's main routine, its start-up, the key loop and the section menu.
#pragma once

#include <string>

void ViewerMain();
void InitViewer();
void KeyLoop();

// Sideways moves of the key loop, 8 columns at a time.
void ScrollLeft8();
void ScrollRight8();

void PrepareMenuEntries();
void SectionMenu();
void RunMenu();
std::string MenuBorderText(int side);  // 1 the left piece, 2 the right piece
// Where entry k of the open menu stands in the current layout: its first column and its row.
void menu_entry_place(int k, int& x, int& y);
int EntryColumn();  // place of entry MenuSelection in the current layout
int EntryRow();
void DrawMenuEntry();  // entry MenuSelection in the frame colours
void DrawMenuBar();    // entry MenuSelection in the bar colours
// The entry of the open section menu shown at screen cell (x, y), 1-based; 0 when the menu is
// not open or no entry is there (a host's pointer: a tap on an entry).
int menu_entry_at(int x, int y);
// A click (a tap) at screen cell (x, y), 1-based: on an entry of the open section menu, or on a
// tag line of the page while the key loop or the tag choice waits for a key, the keys that the
// reader would type for it are queued. True when it was taken; the machine's on_click.
bool click_at(int x, int y);
