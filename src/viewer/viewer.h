// The viewer's main routine, its start-up, the key loop and the section menu.
#pragma once

void ViewerMain();
void InitViewer();
void KeyLoop();

void PrepareMenuEntries();
void SectionMenu();
void RunMenu();
