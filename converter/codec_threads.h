// How many threads each codec of a task may use.
#pragma once

class TCustomFFmpeg;

// requested > 0: that many. 0 (automatic): the processor cores shared out
// among the tasks that run at once, at least 1.
int CodecThreadsPerTask(int requested, int concurrentTasks, unsigned cores);
// The processor cores of this machine (1 when unknown).
unsigned ProcessorCores();

// ThreadCount of the engine, and the thread count of every codec context it
// has made and not opened yet; 1 for a codec known to run on one thread.
void ApplyCodecThreads(TCustomFFmpeg& e, int threads);
