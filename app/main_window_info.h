// The main window's bindings to the information and system services: the
// queue's context menu with the live preview of a converting row, the
// engine's previewer factory, and the help menu's items.
#pragma once

class TForm1;

// Once, at the main window's first showing (a second call does nothing).
void BindWindowServices(TForm1& form);
