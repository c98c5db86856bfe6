/*
 * Defines the task's destructor, which stops a run before members go.
 */
#include "converter/ffmpeg_task.h"

TFFmpeg::~TFFmpeg() { Stop(); }
