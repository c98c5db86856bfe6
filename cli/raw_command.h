// The raw form: engine options for the inputs and the output, given as on
// the command line of a transcoder, converted as one task.
#pragma once

#include "cli/cli_arguments.h"
#include "cli/stop_signal.h"

int RunRawCommand(const TCliRequest& request, TStopSignal& stop);
