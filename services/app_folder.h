// Where the program finds its own files and where it writes.
//
// The application folder is $QUORVEX_HOME when set, else the executable's
// folder; skins, help, LibAV and temp are found there. Files the program
// writes (system.ini) go there too unless it is not writable, in which case
// they go to $XDG_CONFIG_HOME/quorvex/ (~/.config/quorvex/ without it).
#pragma once

#include <QString>

// With its trailing "/".
QString AppFolder();
// AppFolder() when it can be written to, else the user's configuration
// folder for the program (made when missing); with its trailing "/".
QString WritableAppFolder();
// WritableAppFolder() + "system.ini".
QString SettingsFilePath();
