// The main window's links to the windows and services beside it. Declared
// here: the queue's context menu with the live preview of a converting row,
// the engine's previewer factory and the help menu's items. Written beside
// them, declared with the window: TForm1::ShowMediaInformation, a queued
// file's media information in the information window.
#pragma once

class TForm1;

// Once, at the main window's first showing (a second call does nothing).
void BindWindowServices(TForm1& form);
