// --profile N FILE...: the files converted with a profile's items, changed by
// --set, --filters and --cut, through the same job building as the windows.
#pragma once

#include "cli/cli_arguments.h"
#include "cli/stop_signal.h"

int RunProfileCommand(const TCliRequest& request, TStopSignal& stop);
