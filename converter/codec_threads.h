// How many threads each codec of a task may use.
#pragma once

class TCustomFFmpeg;
struct AVCodecContext;

// requested > 0: that many. 0 (automatic): the processor cores shared out
// among the tasks that run at once, at least 1: a task's thread budget.
int CodecThreadsPerTask(int requested, int concurrentTasks, unsigned cores);
// The processor cores of this machine (1 when unknown).
unsigned ProcessorCores();

// The automatic choice for one codec context of a pipelined run, within a
// task's budget (see codec_threads.cpp for the measurements behind it).
int AutomaticCodecThreads(const AVCodecContext* c, bool decoder, int budget);

// ThreadCount of the engine, and the thread count of every codec context it
// has made and not opened yet: `requested` > 0 gives every codec that many,
// 0 chooses per codec (AutomaticCodecThreads; the single loop gives every
// codec the whole budget). A codec known to run on one thread gets 1.
void ApplyCodecThreads(TCustomFFmpeg& e, int requested, int concurrentTasks, unsigned cores);
