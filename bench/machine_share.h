// How much of the machine a benchmark gets: on a shared machine the other
// work takes cores from threaded set-ups first, and a ratio measured then
// says more about the neighbours than about the code.
#pragma once

// Runs one busy thread per processor core for `seconds` and returns the CPU
// time they got over the wall time: the cores free for this process at
// that moment (the number of cores on an idle machine). The threads have
// ended on return, so a fork may follow.
double FreeCores(double seconds);
